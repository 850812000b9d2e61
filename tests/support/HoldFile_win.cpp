// tvl_holdfile PATH: opens PATH (creating it if need be) for reading only, without sharing,
// writes "1" to standard output once it holds it, and lets it go when standard input closes.
// The tests use it as "another program that has the file open".
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Reading alone, and sharing nothing: it cannot open a file that any stream has open, and a
    // stream cannot open the file while it holds it.
    const HANDLE file =
        CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const char reply = file == INVALID_HANDLE_VALUE ? '0' : '1';
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &reply, 1, &n, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    char byte;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, nullptr) && n > 0) {
    }
    CloseHandle(file);
    return 0;
}
