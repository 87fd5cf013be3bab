/*
 * Talks to Xlib directly for what the window host needs beyond SDL. It parses Xft.dpi from the
 * server's resource string and measures the screen's DPI. It sets WM_CLASS, WM_NAME, the Motif
 * decoration hints and _NET_WM_ICON, flushing the connection after each so the request reaches the
 * server at once. It also installs an X error handler that passes everything but one error on to
 * the handler found before it, which is kept in an atomic.
 */
#include "platform/linux/x11_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace torvane::platform::x11 {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// Errors arrive on whichever thread reads a connection.
std::atomic<ErrorHandler> handler_before_ours = nullptr;

int pass_events_to_gone_windows(Display* display, XErrorEvent* error)
{
    // Returning 0 marks the error as handled; only BadWindow on a SendEvent request is dropped.
    if (error->request_code == X_SendEvent && error->error_code == BadWindow)
        return 0;
    // The handler stored by let_events_to_gone_windows_pass, which is the only place that sets it.
    return handler_before_ours.load()(display, error);
}

} // namespace

void let_events_to_gone_windows_pass()
{
    ErrorHandler previous = XSetErrorHandler(pass_events_to_gone_windows);
    // Without this check a second call would store our own handler as the previous one, and
    // pass_events_to_gone_windows would then call itself without end.
    if (previous != pass_events_to_gone_windows)
        handler_before_ours = previous;
}

std::optional<float> xft_dpi_from_resources(std::string_view resources)
{
    // Lines "name:\tvalue"; the server's string holds the database as xrdb loaded it, one
    // resource a line with blanks around the value.
    constexpr std::string_view key = "Xft.dpi:";
    while (!resources.empty()) {
        std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        // A last line with no newline empties resources, so the loop ends after it.
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        // The match is exact and case-sensitive, and the first matching line decides even when its
        // value is bad.
        if (!line.starts_with(key))
            continue;
        std::string_view value = line.substr(key.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        float dpi = 0;
        auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The whole trimmed value must be a positive number: "96.5" gives 96.5, while "96dpi", "0"
        // or an empty value gives none.
        if (error != std::errc() || rest != value.data() + value.size() || !(dpi > 0))
            return std::nullopt;
        return dpi;
    }
    return std::nullopt;
}

ServerDpi server_dpi(Display* display)
{
    ServerDpi dpi;
    if (const char* resources = XResourceManagerString(display))
        dpi.xft = xft_dpi_from_resources(resources);
    int screen = DefaultScreen(display);
    int millimetres = DisplayWidthMM(display, screen);
    // The size is whole millimetres, so the quotient is a little off (1600 pixels over 423 mm
    // give 96.08): a whole DPI is what was meant.
    if (millimetres > 0)
        dpi.screen = std::round(static_cast<float>(DisplayWidth(display, screen)) * 25.4f / static_cast<float>(millimetres));
    return dpi;
}

ServerDpi server_dpi_of_default_display()
{
    // XCloseDisplay closes the connection once server_dpi has read from it, on every return.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {};
    return server_dpi(display.get());
}

void set_window_class(Display* display, XWindow window, const char* instance, const char* window_class)
{
    XClassHint hint {const_cast<char*>(instance), const_cast<char*>(window_class)};
    XSetClassHint(display, window, &hint);
    XFlush(display);
}

void set_legacy_title(Display* display, XWindow window, const char* title)
{
    XTextProperty property {};
    char* list[] = {const_cast<char*>(title)};
    // A negative result is a conversion failure; a positive one only counts characters that could
    // not be converted, and the property is still used.
    int converted = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property);
    if (converted < Success || !property.value) {
        // No converter for this locale: the bytes as UTF8_STRING, which readers understand.
        if (property.value)
            XFree(property.value);
        // Cleared so a failed second conversion leaves no freed pointer behind.
        property = {};
        if (Xutf8TextListToTextProperty(display, list, 1, XUTF8StringStyle, &property) < Success || !property.value)
            return;
    }
    XSetWMName(display, window, &property);
    // Xlib allocated the value in the conversion, so it is freed here after the property is set.
    XFree(property.value);
    XFlush(display);
}

void set_undecorated(Display* display, XWindow window)
{
    // flags, functions, decorations, input mode, status: only the decorations are given, none.
    constexpr unsigned long motif_decorations = 1UL << 1;
    unsigned long hints[5] = {motif_decorations, 0, 0, 0, 0};
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // PropModeReplace overwrites any hints already on the window.
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    XDeleteProperty(display, window, XA_WM_TRANSIENT_FOR);
    XFlush(display);
}

void set_window_icons(Display* display, XWindow window, std::span<const WindowIcon> icons)
{
    // Format 32 properties travel as C longs, whatever their width.
    std::vector<unsigned long> words;
    for (const WindowIcon& icon : icons) {
        // An icon is skipped unless it has exactly width times height pixels (16 by 16 needs 256),
        // and the product is taken in size_t so large sizes cannot overflow int.
        if (icon.width <= 0 || icon.height <= 0
            || icon.pixels.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height))
            continue;
        // Each icon is laid out as width, height, then its pixel words, with the icons back to
        // back.
        words.push_back(static_cast<unsigned long>(icon.width));
        words.push_back(static_cast<unsigned long>(icon.height));
        words.insert(words.end(), icon.pixels.begin(), icon.pixels.end());
    }
    // When no icon is valid, any existing property is left as it is instead of being emptied.
    if (words.empty())
        return;
    Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
    XFlush(display);
}

} // namespace torvane::platform::x11
