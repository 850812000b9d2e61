// The deep check's verdict: from how the child that read the database ended, what it answered
// (LeituraMdb.h) and what the library printed meanwhile. It says what was seen: a fault of the
// file is damage, a check that could not be made is no verdict on the file. No system call here:
// the POSIX and the Windows children end the same ways.
#pragma once

#include "core/FormatoAccess.h"
#include "mdb/VerificaBanco.h"

#include <string>

// How the reading in the child ended, as the parent saw it.
struct TLeituraNoFilho
{
    enum class TFim
    {
        Respondeu,      // it ended by itself: status holds its exit status
        Caiu,           // a fault of its own (a crash, an abort): comoCaiu says which
        SemProcessador, // it used up its processor time: an endless loop
        SemTempo,       // still running at the wall-clock backstop
        Interrompida,   // ended from outside (a signal, the system): comoCaiu says how
    };
    TFim fim = TFim::Respondeu;
    int status = 0;
    std::string comoCaiu; // "Segmentation fault", "Killed"...
    // Its answer: LeituraMdb.h's lines, and "map WORDS" where the copy could not be put into its
    // memory for the library.
    std::string resposta;
    std::string primeiroAviso; // the first line that the library printed, if any
    std::string ultimoAviso;   // and the last
};

TResultadoBanco Veredicto(const TFormatoAccess& formato, const TLeituraNoFilho& leitura,
                          const TLimitesBanco& limites);
