// One of the simulated card's property pages, as the platform's property
// frame hosts a driver's (OleCreatePropertyFrame over the classes the
// filter's or the pin's ISpecifyPropertyPages names): the page keeps what the
// user changed apart from the card until Apply, so that OK and Apply change
// the card and Cancel leaves it as it was, and IsPageDirty says whether
// anything is waiting. A frame that is a property sheet, as the platform's
// is, gets the page's changes told to its Apply button, and its Apply and OK
// reach the page, even where the frame leaves them out (Wine's does: its
// site ignores OnStatusChange and its pages never see PSN_APPLY). The page's own part (SimPropertyPages.cpp) reads its
// object, makes its controls in the page's window, follows what the user does
// to them and sends what changed.
#pragma once

#include "ComObject.h"
#include "ComPtr.h"

#include <ocidl.h>

#include <string>

class SimPropertyPage : public ComObject<IPropertyPage> {
public:
    // gone: called as the page goes, for the module's count of objects.
    SimPropertyPage(std::wstring title, SIZE size, void (*gone)());

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT show) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDirectory) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

protected:
    ~SimPropertyPage() override;

    // The page's own. Take: whether the object is one the page shows, which
    // it then reads; Let go: the objects gone. Build: its controls, in the
    // page's window, as the object now is. Command and Scroll: a control's
    // WM_COMMAND and WM_HSCROLL. Send: what the user changed, to the object.
    virtual bool Take(IUnknown* object) = 0;
    virtual void LetGo() = 0;
    virtual void Build(HWND window) = 0;
    virtual void Command(WORD id, WORD code) = 0;
    virtual void Scroll(HWND control) = 0;
    virtual HRESULT Send() = 0;

    // Something waits for Apply, or nothing: the frame is told.
    void Changed(bool dirty);
    // A child control of the page's window, in pixels.
    HWND Child(const wchar_t* windowClass, const std::wstring& text, DWORD style, int x, int y, int width, int height,
               int id);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The frame's own page window, which its property sheet tells of Apply.
    static LRESULT CALLBACK SheetPageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                               DWORD_PTR page);

    std::wstring title_;
    SIZE size_;
    void (*gone_)();
    ComPtr<IPropertyPageSite> site_;
    HWND window_ = nullptr;
    HWND sheetPage_ = nullptr; // the parent Activate was given
    bool dirty_ = false;
    bool taken_ = false;
};
