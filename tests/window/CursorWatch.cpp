// Watches the pointer's cursor on the X display for a number of seconds and
// says whether it changed and whether it came back to what it was: the
// wait cursor of a long operation, seen from outside the app.
//
// usage: CursorWatch SECONDS   (prints "changed" and "restored" or not; exit 0)

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
/** The cursor's image, reduced to one number. */
unsigned long fingerprint (Display* display)
{
    auto* image = XFixesGetCursorImage (display);

    if (image == nullptr)
        return 0;

    unsigned long hash = image->width * 31ul + image->height;

    for (int i = 0; i < image->width * image->height; ++i)
        hash = hash * 131ul + image->pixels[i];

    XFree (image);
    return hash;
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "CursorWatch: no display\n");
        return 1;
    }

    constexpr auto pollInterval = std::chrono::milliseconds (10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (std::atof (argv[1]));
    const auto initial = fingerprint (display);
    auto changed = false;
    auto current = initial;

    while (std::chrono::steady_clock::now() < end)
    {
        current = fingerprint (display);
        changed = changed || current != initial;
        std::this_thread::sleep_for (pollInterval);
    }

    std::printf ("%s\n%s\n", changed ? "changed" : "unchanged", current == initial ? "restored" : "not restored");
    XCloseDisplay (display);
    return 0;
}
