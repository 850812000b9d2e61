// The two ways the program speaks to the user: a notice and a yes/no question.
#pragma once

#include <cstdint>
#include <string>

// A notice captioned "Tavrel Aplicativos" with one OK button; returns when the user closes it.
// Tipo chooses the icon: 1 information, 2 warning, 3 error, any other value none.
void Mensagem(std::uint8_t Tipo, const std::string& Texto);

// A question captioned Titulo with the buttons Yes and No and the question icon. Padrao 1 makes
// Yes the default button, any other value No. Returns 6 for Yes, 7 for No.
int Pergunta(const std::string& Titulo, const std::string& Texto, std::uint8_t Padrao);
