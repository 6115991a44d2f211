// Walks a new user's first minutes through the real setup program, page by page, as a user
// clicking Next would, and photographs each page and the program's first start: the language
// box, the welcome, licence, folder and components pages, the finish page, and the program's
// window right after the finish page started it. Each page is also checked for what it must say
// (the language chosen, our own words, the FFmpeg component ticked), and the program's first
// start for finding FFmpeg: its status line reads "Pripravené." ("Ready.").
// Used by tools/windows/test-installer.sh under Wine; plain Win32.
//
//   setup-tour <setup.exe> <sk|en> <folder for the pictures> <version>
//
// Prints "ok ..." and "FAIL ..." lines; the pictures are 24-bit BMP files named
// <n>-<page>.bmp. Exit status 0 when every check passed.

#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_failures = 0;

std::string narrow(const std::wstring &text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}

void check(bool ok, const std::string &what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

bool wait_until(const std::function<bool()> &condition, DWORD timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(100);
    }
}

std::wstring text_of(HWND hwnd) {
    wchar_t buffer[4096] = {};
    DWORD_PTR copied = 0;
    // Across processes the system carries WM_GETTEXT's buffer; a hung page must not hang us.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 4095, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                        5000, &copied);
    return buffer;
}

std::wstring class_of(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 255);
    return buffer;
}

// Visible top-level windows of one process.
std::vector<HWND> windows_of(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND window_titled(const std::wstring &title) {
    HWND found = nullptr;
    struct Search {
        const std::wstring *title;
        HWND *found;
    } search{&title, &found};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            wchar_t buffer[512] = {};
            GetWindowTextW(hwnd, buffer, 511);
            if (IsWindowVisible(hwnd) && *s->title == buffer) {
                *s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return found;
}

// Every visible window inside `parent`, at any depth.
std::vector<HWND> visible_descendants(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) -> BOOL {
            if (IsWindowVisible(hwnd))
                reinterpret_cast<std::vector<HWND> *>(param)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// ---- pictures ----

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr; // bottom-up rows of 24-bit pixels, 4-byte aligned
    bool operator==(const Picture &) const = default;
};

// What the screen shows inside the window's rectangle.
Picture capture(HWND hwnd) {
    Picture picture;
    RECT rect{};
    if (!GetWindowRect(hwnd, &rect))
        return picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, rect.left, rect.top,
           SRCCOPY | CAPTUREBLT);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int stride = ((picture.width * 3 + 3) / 4) * 4;
    picture.bgr.resize(size_t(stride) * size_t(picture.height));
    GetDIBits(memory, bitmap, 0, UINT(picture.height), picture.bgr.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// The window as it settled: two pictures a moment apart that are the same.
Picture settled(HWND hwnd) {
    Picture last = capture(hwnd);
    for (int i = 0; i < 40; ++i) {
        Sleep(250);
        Picture now = capture(hwnd);
        if (now == last && !now.bgr.empty())
            return now;
        last = std::move(now);
    }
    return last;
}

bool save_bmp(const Picture &picture, const std::wstring &path) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = picture.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(picture.bgr.size());
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    FILE *out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    const bool ok =
        std::fwrite(&file, sizeof file, 1, out) == 1 &&
        std::fwrite(&header, sizeof header, 1, out) == 1 &&
        std::fwrite(picture.bgr.data(), 1, picture.bgr.size(), out) == picture.bgr.size();
    return std::fclose(out) == 0 && ok;
}

// ---- the setup's pages ----

enum class Page { Unknown, Welcome, Licence, Folder, Components, Installing, Finish };

const char *page_name(Page page) {
    switch (page) {
    case Page::Welcome:
        return "welcome";
    case Page::Licence:
        return "licence";
    case Page::Folder:
        return "folder";
    case Page::Components:
        return "components";
    case Page::Installing:
        return "installing";
    case Page::Finish:
        return "finish";
    default:
        return "unknown";
    }
}

bool is_checkbox(HWND hwnd) {
    const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return class_of(hwnd) == L"Button" && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
}

bool is_picture(HWND hwnd) {
    return class_of(hwnd) == L"Static" &&
           (GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

// Which page the setup's window shows, told by its controls: the welcome and finish pages by
// their picture (the finish page also by its "start the program" box), the others by the one
// kind of control only they have.
Page current_page(HWND setup) {
    bool picture = false, checkbox = false;
    for (HWND child : visible_descendants(setup)) {
        const std::wstring kind = class_of(child);
        if (kind.rfind(L"RichEdit", 0) == 0 || kind.rfind(L"RICHEDIT", 0) == 0)
            return Page::Licence;
        if (kind == L"SysTreeView32")
            return Page::Components;
        if (kind == L"msctls_progress32")
            return Page::Installing;
        if (GetDlgCtrlID(child) == 1019 && kind == L"Edit") // the folder field
            return Page::Folder;
        picture = picture || is_picture(child);
        checkbox = checkbox || is_checkbox(child);
    }
    if (picture)
        return checkbox ? Page::Finish : Page::Welcome;
    return Page::Unknown;
}

// The texts of the page's static controls, joined.
std::wstring page_texts(HWND setup) {
    std::wstring all;
    for (HWND child : visible_descendants(setup))
        if (class_of(child) == L"Static" || class_of(child) == L"Button")
            all += text_of(child) + L"\n";
    return all;
}

void click(HWND button) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

struct Tour {
    std::wstring folder;
    int shots = 0;

    void photograph(HWND hwnd, const std::string &name) {
        ++shots;
        const Picture picture = settled(hwnd);
        wchar_t number[8];
        swprintf(number, 8, L"%d", shots);
        const std::wstring path =
            folder + L"\\" + number + L"-" + std::wstring(name.begin(), name.end()) + L".bmp";
        check(save_bmp(picture, path), "photographed the " + name + " (" +
                                           std::to_string(picture.width) + "x" +
                                           std::to_string(picture.height) + ")");
    }
};

// ---- the program's status line, read through UI Automation ----

// The node interface of UI Automation, looked up at run time (the import library has none).
using HUIANODE_ = void *;
struct UiaCondition_ {
    int type; // 0: true condition
};
struct UiaCacheRequest_ {
    UiaCondition_ *view;
    int scope; // 1: the element itself
    int *properties;
    int property_count;
    int *patterns;
    int pattern_count;
    int mode; // 0: full
};
struct UiaFindParams_ {
    int max_depth;
    BOOL find_first;
    BOOL exclude_root;
    UiaCondition_ *condition;
};
using NodeFromHandle = HRESULT(WINAPI *)(HWND, HUIANODE_ *);
using Find = HRESULT(WINAPI *)(HUIANODE_, UiaFindParams_ *, UiaCacheRequest_ *, SAFEARRAY **,
                               SAFEARRAY **, SAFEARRAY **);
using NodeRelease = BOOL(WINAPI *)(HUIANODE_);
constexpr int UIA_NAME_PROPERTY = 30005;

// The names of every element in the window, as screen readers get them.
std::vector<std::wstring> element_names(HWND hwnd) {
    std::vector<std::wstring> names;
    HMODULE uia = LoadLibraryW(L"uiautomationcore.dll");
    if (!uia)
        return names;
    // Through void (*)(): the cast every GetProcAddress result needs.
    const auto lookup = [uia](const char *name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(uia, name));
    };
    auto node_from_handle = reinterpret_cast<NodeFromHandle>(lookup("UiaNodeFromHandle"));
    auto find = reinterpret_cast<Find>(lookup("UiaFind"));
    auto release = reinterpret_cast<NodeRelease>(lookup("UiaNodeRelease"));
    HUIANODE_ root = nullptr;
    if (!node_from_handle || !find || !release || FAILED(node_from_handle(hwnd, &root)) || !root)
        return names;
    UiaCondition_ every{0};
    int name_property = UIA_NAME_PROPERTY;
    UiaCacheRequest_ request{&every, 1, &name_property, 1, nullptr, 0, 0};
    UiaFindParams_ params{-1, FALSE, TRUE, &every};
    SAFEARRAY *data = nullptr, *offsets = nullptr, *structures = nullptr;
    if (SUCCEEDED(find(root, &params, &request, &data, &offsets, &structures)) && data) {
        // One row per element: the element itself, then the name asked for.
        LONG rows_low = 0, rows_high = -1;
        SafeArrayGetLBound(data, 1, &rows_low);
        SafeArrayGetUBound(data, 1, &rows_high);
        for (LONG row = rows_low; row <= rows_high; ++row) {
            LONG index[2] = {row, 1};
            VARIANT value;
            VariantInit(&value);
            if (SUCCEEDED(SafeArrayGetElement(data, index, &value))) {
                if (value.vt == VT_BSTR && value.bstrVal)
                    names.emplace_back(value.bstrVal);
                VariantClear(&value);
            }
            LONG node_index[2] = {row, 0};
            VARIANT node;
            VariantInit(&node);
            if (SUCCEEDED(SafeArrayGetElement(data, node_index, &node))) {
                if (node.vt == VT_I8 || node.vt == VT_UI8 || node.vt == VT_INT_PTR)
                    release(reinterpret_cast<HUIANODE_>(node.llVal));
                VariantClear(&node);
            }
        }
    }
    for (SAFEARRAY *array : {data, offsets, structures})
        if (array)
            SafeArrayDestroy(array);
    release(root);
    return names;
}

int run(const std::wstring &setup_exe, const std::string &language, const std::wstring &folder,
        const std::wstring &version) {
    const bool slovak = language == "sk";
    Tour tour{folder};
    const std::wstring app = L"Orvimet Screen Recorder";

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION setup{};
    std::wstring command = L"\"" + setup_exe + L"\"";
    if (!CreateProcessW(setup_exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &setup)) {
        check(false, "the setup program starts");
        return 1;
    }
    CloseHandle(setup.hThread);

    // The language box: the same for everyone, with the display language preselected.
    HWND box = nullptr;
    check(wait_until([&] { return (box = window_titled(L"Jazyk inštalácie / Setup language")); },
                     120000),
          "the language box is shown");
    if (!box)
        return 1;
    tour.photograph(box, "language");
    HWND combo = FindWindowExW(box, nullptr, L"ComboBox", nullptr);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(combo, CB_SELECTSTRING, WPARAM(-1),
                        reinterpret_cast<LPARAM>(slovak ? L"Sloven" : L"English"), SMTO_ABORTIFHUNG,
                        5000, &result);
    check(LRESULT(result) != CB_ERR,
          "the language box offers " + std::string(slovak ? "Slovenčina" : "English"));
    click(GetDlgItem(box, IDOK));

    // The wizard: its one visible dialog window.
    HWND wizard = nullptr;
    check(wait_until(
              [&] {
                  for (HWND hwnd : windows_of(setup.dwProcessId))
                      if (hwnd != box && class_of(hwnd) == L"#32770" && IsWindow(hwnd) &&
                          current_page(hwnd) != Page::Unknown)
                          return (wizard = hwnd) != nullptr;
                  return false;
              },
              60000),
          "the setup's window is shown");
    if (!wizard)
        return 1;

    const std::vector<Page> pages{Page::Welcome,    Page::Licence,    Page::Folder,
                                  Page::Components, Page::Installing, Page::Finish};
    for (Page page : pages) {
        Page shown = Page::Unknown;
        // The installing page may pass too quickly to be seen; the finish page follows it.
        const bool reached = wait_until(
            [&] {
                shown = current_page(wizard);
                return shown == page || (page == Page::Installing && shown == Page::Finish);
            },
            page == Page::Installing ? 30000 : 60000);
        check(reached,
              std::string("the ") + page_name(page) + " page is shown (" + page_name(shown) + ")");
        if (!reached)
            break;
        if (shown != page)
            continue;
        const std::wstring texts = page_texts(wizard);
        switch (page) {
        case Page::Welcome:
            check(texts.find(app + L" " + version) != std::wstring::npos,
                  "the welcome page names the program and its version");
            check(texts.find(slovak ? L"Táto inštalácia nainštaluje" : L"This setup installs") !=
                      std::wstring::npos,
                  "the welcome page speaks our words in the language chosen");
            check(texts.find(L"reboot") == std::wstring::npos &&
                      texts.find(L"reštart") == std::wstring::npos,
                  "the welcome page says nothing of closing applications or restarting");
            break;
        case Page::Licence: {
            std::wstring licence;
            for (HWND child : visible_descendants(wizard))
                if (class_of(child).rfind(L"RichEdit", 0) == 0)
                    licence = text_of(child);
            check(licence.find(L"MIT License") != std::wstring::npos &&
                      licence.find(L"Copyright (c) 2026 Orvimet") != std::wstring::npos,
                  "the licence page shows the program's MIT licence");
            check(!slovak || licence.find(L"sa šíri pod licenciou MIT") != std::wstring::npos,
                  "in Slovak with a word on which text holds");
            break;
        }
        case Page::Components: {
            HWND tree = nullptr;
            for (HWND child : visible_descendants(wizard))
                if (class_of(child) == L"SysTreeView32")
                    tree = child;
            // The program (always installed), the bundled FFmpeg, the desktop shortcut and the
            // start with Windows, in this order; state image 2 is a ticked box, 1 an empty one.
            std::vector<UINT> states;
            for (HTREEITEM item = tree ? TreeView_GetRoot(tree) : nullptr; item;
                 item = TreeView_GetNextSibling(tree, item))
                states.push_back(TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12);
            std::string shown_states;
            for (UINT state : states)
                shown_states += (shown_states.empty() ? "" : " ") + std::to_string(state);
            check(states.size() == 4 && states[1] == 2 && states[2] == 1 && states[3] == 1,
                  "FFmpeg is ticked, the desktop shortcut and the start with Windows are not "
                  "(state images " +
                      shown_states + ")");
            break;
        }
        case Page::Finish: {
            check(texts.find(slovak ? L"pripravený nahrávať" : L"ready to record") !=
                      std::wstring::npos,
                  "the finish page says the program is ready to record, in the language chosen");
            bool run_ticked = false;
            for (HWND child : visible_descendants(wizard))
                if (is_checkbox(child))
                    run_ticked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
            check(run_ticked, "the finish page offers to start the program, ticked");
            break;
        }
        default:
            break;
        }
        tour.photograph(wizard, page_name(page));
        if (page != Page::Installing)
            click(GetDlgItem(wizard, 1)); // Next, Install or Finish
    }
    check(WaitForSingleObject(setup.hProcess, 60000) == WAIT_OBJECT_0, "the setup program ends");
    CloseHandle(setup.hProcess);

    // The finish page started the program: its first start.
    HWND program = nullptr;
    const std::wstring title = app + L" " + version;
    check(wait_until([&] { return (program = window_titled(title)) != nullptr; }, 180000),
          "the finish page started the program");
    if (!program)
        return 1;
    tour.photograph(program, "first-start");
    const std::wstring ready = slovak ? L"Pripravené." : L"Ready.";
    std::vector<std::wstring> names;
    wait_until(
        [&] {
            names = element_names(program);
            for (const std::wstring &name : names)
                if (name == ready)
                    return true;
            return false;
        },
        20000);
    std::wstring seen;
    bool is_ready = false, not_found = false;
    for (const std::wstring &name : names) {
        is_ready = is_ready || name == ready;
        not_found = not_found || name.rfind(L"FFmpeg sa nenašiel", 0) == 0 ||
                    name.rfind(L"FFmpeg not found", 0) == 0;
        if (!name.empty())
            seen += (seen.empty() ? L"" : L" | ") + name;
    }
    check(is_ready && !not_found, "the first start finds FFmpeg and reads \"" + narrow(ready) +
                                      "\" (the window's texts: " + narrow(seen) + ")");

    DWORD pid = 0;
    GetWindowThreadProcessId(program, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    PostMessageW(program, WM_CLOSE, 0, 0);
    DWORD code = 1;
    const bool ended = process && WaitForSingleObject(process, 60000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &code);
    check(ended && code == 0, "the program ends with status 0 when its window is closed");
    if (process)
        CloseHandle(process);
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 5 || (std::wcscmp(argv[2], L"sk") != 0 && std::wcscmp(argv[2], L"en") != 0)) {
        std::fprintf(stderr, "usage: setup-tour <setup.exe> <sk|en> <folder> <version>\n");
        return 2;
    }
    // Pictures in the screen's own pixels, at any display scaling.
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = run(argv[1], narrow(argv[2]), argv[3], argv[4]);
    CoUninitialize();
    return status;
}
