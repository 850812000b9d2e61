/*
 * Both functions turn a small code from the caller into message box style flags and leave the box
 * to Application, which must exist before either is called.
 */
#include "Funcoes.h"

#include "gui/Application.h"

void Mensagem(std::uint8_t Tipo, const std::string& Texto)
{
    unsigned estilo = MB::Ok;
    if (Tipo == 1)
        estilo = MB::Ok | MB::IconInformation; // 0x40
    else if (Tipo == 2)
        estilo = MB::Ok | MB::IconWarning; // 0x30
    else if (Tipo == 3)
        estilo = MB::Ok | MB::IconError; // 0x10
    Application->MessageBox(Texto, "Tavrel Aplicativos", estilo);
}

int Pergunta(const std::string& Titulo, const std::string& Texto, std::uint8_t Padrao)
{
    const unsigned estilo = Padrao == 1 ? MB::YesNo | MB::IconQuestion                   // 0x24
                                        : MB::YesNo | MB::IconQuestion | MB::DefButton2; // 0x124
    // MessageBox takes the text before the caption, the reverse of this function's parameters.
    return Application->MessageBox(Texto, Titulo, estilo);
}
