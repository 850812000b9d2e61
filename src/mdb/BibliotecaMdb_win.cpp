/*
 * Builds the path of the DLL from the running program's own, loads it and copies its functions'
 * addresses into one table that callers share. CarregaBibliotecaMdb runs Carrega, which gets the
 * path first, then each function through Toma; a failure at any step raises an Exception, so no
 * half-filled table gets out.
 */
#include "mdb/BibliotecaMdb_win.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <windows.h>

namespace {

const wchar_t* const kNomeDll = L"libmdb-3.dll";
const char* const kNomeDllTexto = "libmdb-3.dll";

// Takes the function of that name from the DLL into funcao.
template <typename F> void Toma(HMODULE dll, const char* nome, F& funcao)
{
    const FARPROC endereco = GetProcAddress(dll, nome);
    if (!endereco)
        throw Exception(std::string("cannot use ") + kNomeDllTexto,
                        std::string("it has no ") + nome);
    // F comes from the field being filled, and nothing checks it against the DLL: a wrong
    // signature there would compile and fail only when called.
    funcao = reinterpret_cast<F>(reinterpret_cast<void*>(endereco));
}

TBibliotecaMdbDll Carrega()
{
    // A DLL that cannot be loaded must fail here, not open a box for the user to close.
    const std::wstring arquivo = ArquivoBibliotecaMdb();
    if (arquivo.empty())
        throw Exception(std::string("cannot load ") + kNomeDllTexto,
                        SysErrorMessage(static_cast<int>(GetLastError())));
    const UINT modo = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const HMODULE dll = LoadLibraryW(arquivo.c_str());
    // Read before SetErrorMode, since a later system call may overwrite the code that LoadLibraryW
    // left.
    const DWORD erro = GetLastError();
    SetErrorMode(modo);
    if (!dll)
        throw Exception(std::string("cannot load ") + kNomeDllTexto,
                        SysErrorMessage(static_cast<int>(erro)));
    TBibliotecaMdbDll b{};
    Toma(dll, "mdb_handle_from_stream", b.handle_from_stream);
    Toma(dll, "mdb_close", b.close);
    Toma(dll, "mdb_read_catalog", b.read_catalog);
    Toma(dll, "mdb_is_user_table", b.is_user_table);
    Toma(dll, "mdb_is_system_table", b.is_system_table);
    Toma(dll, "mdb_read_table", b.read_table);
    Toma(dll, "mdb_read_columns", b.read_columns);
    Toma(dll, "mdb_read_indices", b.read_indices);
    Toma(dll, "mdb_free_tabledef", b.free_tabledef);
    Toma(dll, "mdb_bind_column", b.bind_column);
    Toma(dll, "mdb_rewind_table", b.rewind_table);
    Toma(dll, "mdb_fetch_row", b.fetch_row);
    Toma(dll, "mdb_read_pg", b.read_pg);
    Toma(dll, "mdb_read_alt_pg", b.read_alt_pg);
    Toma(dll, "mdb_ole_read", b.ole_read);
    Toma(dll, "mdb_ole_read_next", b.ole_read_next);
    Toma(dll, "mdb_ole_read_full", b.ole_read_full);
    Toma(dll, "mdb_col_to_string", b.col_to_string);
    Toma(dll, "mdb_set_bind_size", b.set_bind_size);
    Toma(dll, "mdb_get_version", b.get_version);
    return b;
}

} // namespace

std::wstring ArquivoBibliotecaMdb()
{
    std::wstring programa(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, programa.data(), static_cast<DWORD>(programa.size()));
        if (n == 0)
            return std::wstring();
        // A result equal to the size means a path cut short: in 260 characters, one of 259 fits
        // with its null, while a longer one returns 260 and the buffer doubles to 520.
        if (n < programa.size()) {
            programa.resize(n);
            break;
        }
        programa.resize(programa.size() * 2);
    }
    // The + 1 keeps the last backslash: C:\a\tvl.exe gives C:\a\libmdb-3.dll.
    return programa.substr(0, programa.find_last_of(L'\\') + 1) + kNomeDll;
}

const TBibliotecaMdbDll& CarregaBibliotecaMdb()
{
    // If Carrega throws, the static stays uninitialized and the next call tries again.
    static const TBibliotecaMdbDll biblioteca = Carrega();
    return biblioteca;
}
