/*
 * Carries the part of a property page that does not depend on what it shows: its window, its site,
 * and whether a change is waiting. The frame hands over objects through SetObjects, which offers
 * them to the derived page's Take, and Activate then makes the window and has Build fill it. The
 * window's messages come back through WindowProcedure to Command and Scroll, which report by
 * Changed. Apply calls Send only while dirty_ is set, whether the frame calls it directly or
 * SheetPageProcedure does on the sheet's PSN_APPLY.
 */
#include "SimPropertyPage.h"

#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>

namespace {

constexpr const wchar_t* kWindowClass = L"TamaroSimCardPropertyPage";

// The address of this function finds the module that holds the code, which need not be the
// program's own executable. The reference count is left alone, so nobody has to release the
// handle.
HINSTANCE Module()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Module), &module);
    return module;
}

// A copy the frame frees with CoTaskMemFree.
LPOLESTR Copy(const std::wstring& text)
{
    // One more character for the terminating null, which is copied too. A failed allocation
    // returns null, which GetPageInfo reports as E_OUTOFMEMORY.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) {
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    }
    return copy;
}

} // namespace

SimPropertyPage::SimPropertyPage(std::wstring title, SIZE size, void (*gone)())
    : title_(std::move(title)), size_(size), gone_(gone)
{
}

SimPropertyPage::~SimPropertyPage()
{
    if (window_) {
        DestroyWindow(window_);
    }
    if (gone_) {
        gone_();
    }
}

HRESULT SimPropertyPage::SetPageSite(IPropertyPageSite* site)
{
    // A site has to be taken away with null before another can be set.
    if (site && site_) {
        return E_UNEXPECTED;
    }
    site_ = ComPtr<IPropertyPageSite>::Share(site);
    return S_OK;
}

HRESULT SimPropertyPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (!rect) {
        return E_POINTER;
    }
    // One window at a time: Deactivate has to come before the next Activate.
    if (window_) {
        return E_UNEXPECTED;
    }
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = Module();
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass); // again for each page: a class already there is kept
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, title_.c_str(), WS_CHILD | WS_TABSTOP, rect->left, rect->top,
                        rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, Module(), this);
    if (!window_) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // Messages sent during CreateWindowExW find no page here and get the default handling. The
    // pointer has to be set before Build, whose controls report to this window.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    sheetPage_ = parent;
    // The procedure and the number 1 together identify the subclass, so Deactivate has to pass the
    // same pair to remove it.
    SetWindowSubclass(sheetPage_, SheetPageProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    Build(window_);
    return S_OK;
}

HRESULT SimPropertyPage::Deactivate()
{
    if (!window_) {
        return E_UNEXPECTED;
    }
    RemoveWindowSubclass(sheetPage_, SheetPageProcedure, 1);
    // With this null, Changed no longer sends to a sheet the page has left.
    sheetPage_ = nullptr;
    DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
}

HRESULT SimPropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    info->cb = sizeof *info;
    info->pszTitle = Copy(title_);
    info->size = size_;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return info->pszTitle ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimPropertyPage::SetObjects(ULONG count, IUnknown** objects)
{
    if (count > 0 && !objects) {
        return E_POINTER;
    }
    // The old object goes before a new one is tried, so a count of 0 is how the frame makes the
    // page release what it holds. If no object is taken, taken_ stays false and Apply answers
    // E_UNEXPECTED.
    if (taken_) {
        LetGo();
        taken_ = false;
    }
    dirty_ = false;
    if (count == 0) {
        return S_OK;
    }
    // The first of the objects the page shows, as a driver's pages take one.
    for (ULONG i = 0; i < count; ++i) {
        if (objects[i] && Take(objects[i])) {
            taken_ = true;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

HRESULT SimPropertyPage::Show(UINT show)
{
    if (!window_) {
        return E_UNEXPECTED;
    }
    ShowWindow(window_, static_cast<int>(show));
    return S_OK;
}

HRESULT SimPropertyPage::Move(LPCRECT rect)
{
    if (!rect) {
        return E_POINTER;
    }
    if (!window_) {
        return E_UNEXPECTED;
    }
    MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT SimPropertyPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT SimPropertyPage::Apply()
{
    if (!taken_) {
        return E_UNEXPECTED;
    }
    if (!dirty_) {
        return S_OK;
    }
    // A failed Send leaves dirty_ set, so the change still waits and Apply can be tried again.
    const HRESULT sent = Send();
    if (SUCCEEDED(sent)) {
        Changed(false);
    }
    return sent;
}

HRESULT SimPropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT SimPropertyPage::TranslateAccelerator(MSG*) { return S_FALSE; }

void SimPropertyPage::Changed(bool dirty)
{
    dirty_ = dirty;
    // Two ways to the frame: the site's OnStatusChange, and a message to the property sheet, which
    // is the parent of the window Activate was given. Either is skipped while the page has no site
    // or no sheet window.
    if (site_) {
        site_->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
    }
    if (sheetPage_) {
        SendMessageW(GetParent(sheetPage_), dirty ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(sheetPage_),
                     0);
    }
}

LRESULT CALLBACK SimPropertyPage::SheetPageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                     DWORD_PTR page)
{
    // Applied here, the frame's own Apply that may follow finds nothing
    // waiting; a refusal keeps the frame open on the page.
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY &&
        FAILED(reinterpret_cast<SimPropertyPage*>(page)->Apply())) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
    }
    // Other messages, and a PSN_APPLY whose Apply succeeded, go on to the frame's own procedure.
    return DefSubclassProc(window, message, wParam, lParam);
}

HWND SimPropertyPage::Child(const wchar_t* windowClass, const std::wstring& text, DWORD style, int x, int y, int width,
                            int height, int id)
{
    // For a child window the menu argument is its identifier, which comes back as the id in
    // Command.
    HWND child = CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Module(), nullptr);
    // Without this the control would draw in the old system font. The font is a stock object, so
    // nobody deletes it.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
}

LRESULT CALLBACK SimPropertyPage::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* page = reinterpret_cast<SimPropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (page) {
        switch (message) {
        case WM_COMMAND:
            page->Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_HSCROLL:
            // A trackbar passes its handle here; zero means a scroll bar of the window itself,
            // which has no control to hand to Scroll.
            if (lParam != 0) {
                page->Scroll(reinterpret_cast<HWND>(lParam));
            }
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
