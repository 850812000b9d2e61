// How the windows look and take keys and clicks on Win32: what the layouts and the layer's
// reading of them give each window, checked on the windows themselves, with pixels drawn by
// their own paint code into memory (no display needed).
#include "BackUp.h"
#include "Funcoes.h"
#include "GuiTest.h"
#include "Principal.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "gui/Native_win.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <commctrl.h>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

// Asks the window handles for places, fonts and styles, and has the windows draw into a memory
// bitmap, TPixels, to check colours. Mouse and key messages are posted to the queue, then run in
// this same thread by pump or pumpUntil, so their effects can be checked when those return. For a
// modal dialog, whenModal sets a timer before the blocking call, and the dialog's own loop
// delivers the tick that runs the callback. The forms are shared by all the tests, so what a test
// adds to them or changes in them has to be put back.
HWND child(TForm* form, const char* name)
{
    return HwndOf(form->FindControl(name));
}

// Where a control sits in its parent's client area.
struct TPlace
{
    long left, top, width, height;
    bool operator==(const TPlace& o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

void PrintTo(const TPlace& p, std::ostream* os)
{
    *os << p.left << "," << p.top << " " << p.width << "x" << p.height;
}

TPlace placeOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    // Maps both corners at once by treating the RECT as two points, from the screen to the
    // parent's client area. For btnExecutar they become 18, 18 and 143, 63, which gives 125 by 45.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Takes a width and a height, unlike a RECT, whose last two values are the right and bottom edges.
TPlace rect(long left, long top, long width, long height)
{
    return {left, top, width, height};
}

SIZE clientSize(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    // A client rectangle starts at 0, 0, so its right and bottom are the size.
    return {r.right, r.bottom};
}

LOGFONTA fontOf(HWND window)
{
    // Zeroed first: a window with no font set answers WM_GETFONT with null, and the structure then
    // stays empty instead of holding stray bytes.
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

std::string textOf(HWND window)
{
    // Holds 255 characters and the terminator; a longer text is cut, and a window without text
    // gives an empty string.
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The client area as the window's own code draws it (background, then contents).
class TPixels
{
public:
    explicit TPixels(HWND window)
    {
        RECT r;
        GetClientRect(window, &r);
        m_width = r.right;
        m_height = r.bottom;
        BITMAPINFO info{};
        // The negative height asks for rows from the top down, so that y counts as it does in the
        // window. With 32 bits a pixel the rows have no padding, which lets at() find a pixel at y
        // * width + x.
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        TGdiHandle<HBITMAP> dib(
            CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        {
            const HDC screen = GetDC(nullptr);
            TMemoryDC dc(screen, dib.get());
            ReleaseDC(nullptr, screen);
            // Background first, since the contents are drawn over it. Both messages are sent
            // straight to the window procedure with the memory DC, so the window need not be
            // visible.
            SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
            SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
            // GDI may hold drawing calls back in a batch; without this the bits read below could
            // lack the last of them.
            GdiFlush();
        }
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        // Copied, because the bits belong to the bitmap, which is local to this constructor.
        m_pixels.assign(pixels, pixels + m_width * m_height);
    }

    // The bitmap keeps red in the high byte and blue in the low one, while a COLORREF has them the
    // other way round, so the bytes are taken apart and put together again: the pixel 0xFF0000
    // comes back as RGB(255, 0, 0). Coordinates are not checked and must lie inside the client
    // area.
    COLORREF at(int x, int y) const
    {
        const std::uint32_t p = m_pixels[static_cast<std::size_t>(y * m_width + x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Counts exact matches only. Smoothed letters have blended edges that do not match, which is
    // why the tests ask for a minimum and not for a fixed number of text pixels.
    int count(COLORREF colour) const
    {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                n += at(x, y) == colour;
        return n;
    }
    // The columns where the colour shows, or {width, -1} when it does not.
    std::pair<int, int> columns(COLORREF colour) const
    {
        std::pair<int, int> span{m_width, -1};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (at(x, y) == colour)
                    span = {std::min(span.first, x), std::max(span.second, x)};
        return span;
    }
    int width() const { return m_width; }

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

// Runs what the queue holds now, and what that brings on, until it is empty. Posted messages
// are handled in this thread as they are taken, so what they do is done when it returns.
void pump()
{
    MSG message;
    // There is no TranslateMessage here, so a posted WM_KEYDOWN brings no WM_CHAR, and no key
    // handling either, so a form that closes on a key does so without help from the application's
    // loop.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// Runs the queue's messages, as the application's loop would, until done() or a minute.
void pumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Gives up quietly after the minute; the checks after the call are what report the failure.
    // The short sleep keeps the wait from using a whole processor.
    while (!done() && std::chrono::steady_clock::now() < end) {
        pump();
        Sleep(1);
    }
}

// Acts on the next modal dialog once it shows, from inside its own message loop.
std::function<void(HWND)> gWhenModal;

// Stops at the first dialog, class #32770, that is both visible and enabled, and hands it back
// through found. A dialog that is blocked by another one above it is disabled and so passed over.
// It is noexcept because the system calls it, and no exception may cross those frames.
BOOL CALLBACK findModal(HWND window, LPARAM found) noexcept
{
    char name[16];
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770" && IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the enumeration, so a later window cannot replace the one found.
        return FALSE;
    }
    return TRUE;
}

// Runs from whichever message loop is active, so once a dialog is up its own loop makes this call.
// Until then each tick finds nothing and leaves the timer going.
void CALLBACK modalTick(HWND, UINT, UINT_PTR timer, DWORD) noexcept
{
    HWND modal = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findModal, reinterpret_cast<LPARAM>(&modal));
    if (!modal || !gWhenModal)
        return;
    // The timer is stopped and the callback moved out before act runs, because act may run
    // messages itself and a further tick must not start it a second time.
    KillTimer(nullptr, timer);
    const auto act = std::move(gWhenModal);
    gWhenModal = nullptr;
    act(modal);
}

// Holds one callback at a time, and has to be called before the call that opens the dialog, since
// that call does not return until the dialog closes.
void whenModal(std::function<void(HWND)> act)
{
    gWhenModal = std::move(act);
    // With no window given, the system picks the timer's id and passes it to modalTick, which
    // needs it to stop the timer. Windows raises a period below 10 ms to 10.
    SetTimer(nullptr, 0, 5, &modalTick);
}

const COLORREF kMagenta = RGB(255, 0, 255);
// A colour of the button pictures, used to find where a picture was drawn.
const COLORREF kPictureBlue = RGB(0x00, 0x50, 0xE0);

TEST(LookTest, TheRestoreWindowIsAFixedDialogFrameWithTheLayoutsGeometryAndFonts)
{
    const HWND window = WindowOf(*Form1);
    const SIZE client = clientSize(window);
    EXPECT_EQ(client.cx, 297);
    EXPECT_EQ(client.cy, 81);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << std::hex << style;
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(std::string(fontOf(window).lfFaceName), "MS Sans Serif");
    // A negative height is that of the characters in pixels, without the internal leading that a
    // positive one would include.
    EXPECT_EQ(fontOf(window).lfHeight, -11);
    EXPECT_NE(GetClassLongPtrA(window, GCLP_HICON), 0) << "the program's icon";

    struct
    {
        const char* name;
        TPlace place;
        const char* text;
    } const buttons[] = {{"btnExecutar", rect(18, 18, 125, 45), "Restaurar"},
                         {"SpeedButton1", rect(154, 18, 125, 45), "Instruções"}};
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.name);
        const HWND button = child(Form1, expected.name);
        EXPECT_EQ(placeOf(button), expected.place);
        EXPECT_EQ(textOf(button), expected.text);
        const LOGFONTA font = fontOf(button);
        EXPECT_EQ(std::string(font.lfFaceName), "Arial");
        EXPECT_EQ(font.lfHeight, -12);
        EXPECT_EQ(font.lfWeight, FW_BOLD);

        // The message that the system sends while the mouse moves over the client area, sent by
        // hand so that no real pointer is needed; GetCursor then gives what the window procedure
        // set.
        SendMessageA(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(32649))) << "the hand";

        // The magenta background is gone, and only it: the picture is there, right of the text.
        const TPixels pixels(button);
        EXPECT_EQ(pixels.count(kMagenta), 0);
        // Has to come before the column check: with no blue at all, columns() would give the
        // width, 125, as the first column, and that would pass as lying right of the middle at 62.
        EXPECT_GT(pixels.count(kPictureBlue), 20);
        EXPECT_GT(pixels.columns(kPictureBlue).first, pixels.width() / 2);
        EXPECT_GT(pixels.count(GetSysColor(COLOR_WINDOWTEXT)), 50) << "the caption";
    }
}

TEST(LookTest, ASpeedButtonClicksUnderTheMouseButTakesNoFocus)
{
    const HWND button = child(Form1, "SpeedButton1");
    // Compared again after the click, so the test holds whichever window had the focus before it.
    const HWND focusBefore = GetFocus();
    TTestDriver driver;
    driver.PressEnter();
    // Posted, not sent, so that the click goes through the queue as a real one does. The point 10,
    // 10 is in the button's own client coordinates.
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    pumpUntil([&] { return !driver.Seen().empty(); });
    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(driver.Seen().size(), 1u) << "the instructions";
    EXPECT_EQ(driver.Seen()[0].Caption, "Tavrel Aplicativos");
    EXPECT_EQ(GetFocus(), focusBefore);

    // Released outside the button: no click.
    TTestDriver none;
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // The button is 125 wide, so x = 200 is well outside it, and the release there must cancel the
    // press.
    PostMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 10));
    PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
    // A single pump is enough to show that nothing happens, since all three messages have been
    // handled when it returns.
    pump();
    EXPECT_TRUE(none.Seen().empty());
}

// On the 32-bit target an exception that crossed user32's frames would end the program.
TEST(LookTest, AFailedClickIsReportedInsideTheWindowProcedureAndTheWindowGoesOn)
{
    TempDir dir;
    TTestDriver driver;
    // One step for each of the four windows: the box before the file dialog, the dialog itself,
    // the error report, and the instructions opened by the second click.
    driver.PressEnter().TypeFileName(dir / "inexistente.Tvl").PressEnter().PressEnter();
    PostMessageA(child(Form1, "btnExecutar"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(child(Form1, "btnExecutar"), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    pumpUntil([&] { return driver.Seen().size() >= 3; });
    pump(); // the report closes
    PostMessageA(child(Form1, "SpeedButton1"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(child(Form1, "SpeedButton1"), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    pumpUntil([&] { return driver.Seen().size() >= 4; });

    EXPECT_SCRIPT_FOLLOWED(driver);
    // Stops here on any other count, because the fixed indexes 2 and 3 are read below.
    ASSERT_EQ(driver.Seen().size(), 4u);
    const TSeenWindow& report = driver.Seen()[2];
    EXPECT_EQ(report.Caption, "gui_tests");
    EXPECT_EQ(report.Icon, MB::IconError);
    // Built with the same function that FuncoesTest.cpp checks, so the full stop at the end
    // follows that rule whatever the system's text ends with.
    EXPECT_EQ(report.Text, ErrorReportText("Cannot open file \"" + (dir / "inexistente.Tvl") +
                                           "\". " + systemText(Fault::FileNotFound)));
    EXPECT_EQ(driver.Seen()[3].Caption, "Tavrel Aplicativos") << "the next click still works";
    // The failed restore must not leave a file behind, not even an empty one.
    EXPECT_TRUE(dir.list().empty());
}

TEST(LookTest, TheBackupWindowHasItsPanelsPagesAndColours)
{
    const HWND window = WindowOf(*fBackUp);
    const SIZE client = clientSize(window);
    EXPECT_EQ(client.cx, 355);
    EXPECT_EQ(client.cy, 198);
    // The notebook covers this point on the screen, but PRF_CLIENT alone does not ask for the
    // child windows, so the form's own background is what gets sampled.
    EXPECT_EQ(TPixels(window).at(100, 100), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(GetWindow(window, GW_OWNER), WindowOf(*Form1)) << "no taskbar button of its own";

    const HWND titulo = child(fBackUp, "pTitulo");
    EXPECT_EQ(placeOf(titulo), rect(0, 0, 355, 50));
    EXPECT_EQ(fontOf(titulo).lfHeight, -19);
    EXPECT_EQ(fontOf(titulo).lfWeight, FW_BOLD);
    const TPixels tituloPixels(titulo);
    EXPECT_GT(tituloPixels.count(RGB(192, 192, 192)), 100) << "silver caption";
    // The bevels are one pixel wide each: the corner belongs to the outer one, the next pixel
    // along the diagonal to the inner one, and the point 100, 5 lies inside both and above the
    // caption.
    EXPECT_EQ(tituloPixels.at(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT)) << "outer bevel raised";
    EXPECT_EQ(tituloPixels.at(1, 1), GetSysColor(COLOR_BTNSHADOW)) << "inner bevel lowered";
    EXPECT_EQ(tituloPixels.at(100, 5), GetSysColor(COLOR_WINDOW)) << "the window's colour";

    const HWND notebook = child(fBackUp, "Notebook1");
    // Starts where the title's 50 pixels end and fills the rest of the 198; the two panels, 98 and
    // 50 high, share its 148.
    EXPECT_EQ(placeOf(notebook), rect(0, 50, 355, 148));
    const HWND principal = child(fBackUp, "Principal");
    const HWND aguarde = child(fBackUp, "Aguarde");
    EXPECT_EQ(GetParent(principal), notebook);
    EXPECT_EQ(GetParent(aguarde), notebook);
    EXPECT_EQ(GetParent(child(fBackUp, "Panel1")), principal);
    EXPECT_EQ(placeOf(child(fBackUp, "Panel1")), rect(0, 98, 355, 50));
    EXPECT_EQ(textOf(child(fBackUp, "Panel1")), "[ESC] ou [ENTER] - Fecha a tela");
    EXPECT_EQ(placeOf(child(fBackUp, "Panel2")), rect(0, 0, 355, 98));

    const HWND aviso = child(fBackUp, "lAviso");
    EXPECT_EQ(GetParent(aviso), aguarde);
    EXPECT_EQ(placeOf(aviso), rect(3, 14, 350, 15));
    EXPECT_EQ(fontOf(aviso).lfHeight, -12);
    const TPixels avisoPixels(aviso);
    const auto red = avisoPixels.columns(RGB(255, 0, 0));
    // Needed before the next line: without any red the span is {350, -1}, whose sum of 349 would
    // pass as centred.
    EXPECT_LT(red.first, red.second);
    // Centred text leaves equal margins, so its first and last columns add up to about the label's
    // width: 100 and 249 give 349. The 6 allows for rounding and for the blank edges of the
    // letters.
    EXPECT_NEAR(red.first + red.second, 350, 6) << "centred";

    const HWND animate = child(fBackUp, "Animate1");
    EXPECT_EQ(GetParent(animate), aguarde);
    EXPECT_EQ(placeOf(animate), rect(42, 41, 272, 60));
    const HWND gauge = child(fBackUp, "Gauge1");
    EXPECT_EQ(placeOf(gauge), rect(3, 120, 350, 25));
    // A progress bar without the vertical style is horizontal.
    EXPECT_FALSE(GetWindowLongPtrA(gauge, GWL_STYLE) & PBS_VERTICAL);
    // FALSE asks for the upper end of the range as the result, and with no structure passed
    // nothing else is returned.
    EXPECT_EQ(SendMessageA(gauge, PBM_GETRANGE, FALSE, 0), 100);
}

TEST(LookTest, EnterOrEscapeClosesTheBackupWindowWhateverHasTheFocus)
{
    // A control that would take the keys itself. It is a child of the shared form's page, so it
    // has to be destroyed at the end.
    const HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20,
                                      child(fBackUp, "Principal"), nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    struct
    {
        WPARAM key;
        // The modifier keys to mark as down while the closing key is handled.
        std::vector<int> held;
        const char* name;
    } const closing[] = {{VK_RETURN, {}, "Enter"},
                         {VK_ESCAPE, {}, "Escape"},
                         {VK_RETURN, {VK_SHIFT}, "Shift+Enter"},
                         {VK_ESCAPE, {VK_CONTROL, VK_MENU}, "Ctrl+Alt+Escape"}};
    for (const auto& k : closing) {
        SCOPED_TRACE(k.name);
        fBackUp->Show();
        SetFocus(edit);
        ASSERT_EQ(GetFocus(), edit);
        // The key message alone types nothing under pump, so the character is posted as well.
        PostMessageA(edit, WM_KEYDOWN, 'A', 1);
        PostMessageA(edit, WM_CHAR, 'a', 1);
        pump();
        EXPECT_TRUE(fBackUp->Visible()) << "other keys pass on to the control";

        // A posted key message says nothing about Shift, Ctrl or Alt, so they are set in this
        // thread's keyboard table, where the high bit, 0x80, means that a key is down. The table
        // has to stay so until pump has handled the key.
        BYTE keys[256];
        GetKeyboardState(keys);
        for (int held : k.held)
            keys[held] = 0x80;
        SetKeyboardState(keys);
        PostMessageA(edit, WM_KEYDOWN, k.key, 1);
        pump();
        for (int held : k.held)
            keys[held] = 0;
        // Released again, or the later rounds and tests would still see them held.
        SetKeyboardState(keys);
        EXPECT_FALSE(fBackUp->Visible());
    }
    // One letter for each of the four rounds, with nothing added by the closing keys.
    EXPECT_EQ(textOf(edit), "aaaa");
    DestroyWindow(edit);
    fBackUp->Notebook1.SetPageIndex(1); // as designed, for the tests after this one
}

TEST(LookTest, ALoneCarriageReturnStartsANewLine)
{
    int lines = 0;
    whenModal([&](HWND box) {
        const HWND text = GetDlgItem(box, 0xFFFF);
        TEXTMETRICA metrics;
        const HDC dc = GetDC(text);
        // A fresh DC has the system font, so the control's own font must be selected before
        // measuring; the old one goes back before the DC is released.
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(text, dc);
        // Whole lines only, since the division drops a remainder: 39 pixels at 13 a line give 3.
        lines = clientSize(text).cy / metrics.tmHeight;
        // Posted, so that this callback has ended before the box begins to close.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    Mensagem(0, "um\rdois\rtrês");
    EXPECT_EQ(lines, 3);
}

// Reads the names that the dialog's file list shows.
BOOL CALLBACK findList(HWND window, LPARAM found) noexcept
{
    char name[32];
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == WC_LISTVIEWA) {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the search at the first list view.
        return FALSE;
    }
    return TRUE;
}

TEST(LookTest, TheDialogListsBackupsWhateverTheCaseOfTheirExtension)
{
    TempDir dir;
    // Two names must be left out: d.txt has another extension, and e.Tvl.bak has the right one
    // only in the middle.
    for (const char* name : {"a.Tvl", "B.TVL", "c.tvl", "d.txt", "e.Tvl.bak"})
        writeFile(dir / name, Bytes(1, 0));
    std::vector<std::string> listed;
    whenModal([&](HWND dialog) {
        HWND list = nullptr;
        EnumChildWindows(dialog, &findList, reinterpret_cast<LPARAM>(&list));
        // Without a list the count is 0, so listed stays empty and the comparison at the end
        // fails, with no message sent to a null window.
        const int n = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < n; ++i) {
            char name[MAX_PATH] = "";
            LVITEMA item{};
            item.iSubItem = 0;
            // The list writes the name straight into this buffer, which works because the dialog
            // runs in this process. A longer name would be cut at MAX_PATH.
            item.pszText = name;
            item.cchTextMax = sizeof name;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            listed.push_back(name);
        }
        // Cancels the dialog once this callback has returned, which makes Execute give false.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    TOpenDialog dialog(Form1);
    dialog.Filter = "BackUp Tavrel (*.Tvl)|*.Tvl";
    dialog.InitialDir = dir.path();
    EXPECT_FALSE(dialog.Execute());
    // Sorted by character code, so the dialog's own order does not matter and the capital B comes
    // first.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"B.TVL", "a.Tvl", "c.tvl"}));
}

// The icon at 16, 32 and 48 pixels, each in 16 colours, 24-bit and 32-bit colour, and at 256
// pixels once (a PNG image, as Windows reads that size).
TEST(LookTest, TheProgramsIconComesInFourSizes)
{
#pragma pack(push, 2)
    // Packed to match the resource, where an entry takes 14 bytes. With the default alignment it
    // would be 16, and entries from the second on would be read from the wrong place.
    struct Entry
    {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    const HMODULE self = GetModuleHandleA(nullptr);
    const HRSRC found = FindResourceA(self, "MAINICON", MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    const auto* group = static_cast<const WORD*>(LockResource(LoadResource(self, found)));
    // Three WORDs come before the entries, the last of them, group[2], being their count.
    const auto* entries = reinterpret_cast<const Entry*>(group + 3);
    std::vector<std::pair<int, int>> images;
    for (WORD i = 0; i < group[2]; ++i) // a width of 0 is 256
        images.push_back({entries[i].width == 0 ? 256 : entries[i].width, entries[i].bitCount});
    std::sort(images.begin(), images.end());
    // Three sizes at three depths and the single large one make ten images. A missing or an extra
    // one fails, but their order in the resource does not matter, since the list was sorted.
    EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{16, 4},
                                                        {16, 24},
                                                        {16, 32},
                                                        {32, 4},
                                                        {32, 24},
                                                        {32, 32},
                                                        {48, 4},
                                                        {48, 24},
                                                        {48, 32},
                                                        {256, 32}}));
}

} // namespace
