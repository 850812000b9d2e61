// What the commands print for scripts (--json): documents built with nlohmann/json, whose members
// keep the order in which they were added, written as UTF-8 and indented by two spaces.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

using TJson = nlohmann::ordered_json;

// Text in the program's encoding (Console.h) as a JSON string: bytes that are no UTF-8 each
// become U+FFFD, so that a file's odd name still makes a valid document.
TJson JsonText(const std::string& text);

// Writes the document whole on standard output, ending with a line break.
void WriteJson(const TJson& document);
