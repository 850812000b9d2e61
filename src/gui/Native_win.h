// What the Win32 implementation's files share: handles that close themselves, the windows behind
// the layer's opaque types, and the window procedures' one way of running code that may throw.
//
// Texts are the program's narrow strings, which on Windows are in the ANSI code page (the
// literals are compiled to Windows-1252): they go to the A entries as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>
#include <windows.h>

// <windows.h> maps MessageBox to MessageBoxA, which would rename TApplication::MessageBox in the
// files that include it: those of this implementation include this header instead.
#undef MessageBox

class TForm;
class TNativeControl;

// A GDI object (font, brush, bitmap) deleted with its owner.
template <class H> class TGdiHandle
{
public:
    explicit TGdiHandle(H handle = nullptr) : m_handle(handle) {}
    ~TGdiHandle()
    {
        if (m_handle)
            DeleteObject(m_handle);
    }
    TGdiHandle(TGdiHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    TGdiHandle& operator=(TGdiHandle other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    H get() const { return m_handle; }

private:
    H m_handle;
};

// A device context of a memory bitmap, selected back and deleted with its owner.
class TMemoryDC
{
public:
    TMemoryDC(HDC compatibleWith, HGDIOBJ select)
        : m_dc(CreateCompatibleDC(compatibleWith)), m_old(SelectObject(m_dc, select))
    {
    }
    ~TMemoryDC()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// While a modal window is open, the application's other windows take no input, and the window
// that had the focus gets it back afterwards.
class TModalState
{
public:
    // Disables every visible, enabled top-level window of the thread but except.
    explicit TModalState(HWND except);
    ~TModalState();
    TModalState(const TModalState&) = delete;
    TModalState& operator=(const TModalState&) = delete;

private:
    static BOOL CALLBACK DisableOne(HWND window, LPARAM self) noexcept;

    HWND m_except;
    HWND m_focus;
    std::vector<HWND> m_disabled;
};

inline HWND HwndOf(TNativeControl* control)
{
    return reinterpret_cast<HWND>(control);
}
inline TNativeControl* NativeOf(HWND window)
{
    return reinterpret_cast<TNativeControl*>(window);
}

// The top-level window that shows the form.
HWND WindowOf(const TForm& form);

// Registers the layer's window classes; once, from TApplication::Initialize.
void RegisterWindowClasses();

// The form whose window is window or holds it, when that form sees keys before its controls.
TForm* KeyPreviewFormOf(HWND window);
// Gives a key-down message to its form's OnKeyDown first; true when the key should go no
// further (the handler took it, or closed the window).
bool PreviewKey(TForm& form, const MSG& message);
