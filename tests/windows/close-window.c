/* Asks a program to close as a click on its window's close button does: WM_CLOSE goes to
   its visible top-level windows of the given title, and to no other window.

   "taskkill /im" (without /f) posts WM_CLOSE to every top-level window of the process,
   JUCE's hidden message window among them. That window then closes itself, every message
   JUCE posts from then on is lost, and the program can no longer quit: whether that
   happens depends on what is already queued, so a test that closes a JUCE program that
   way fails now and then. */

#include <windows.h>
#include <string.h>

struct Search
{
    const char* title;
    int found;
};

static BOOL CALLBACK askToClose (HWND window, LPARAM parameter)
{
    struct Search* search = (struct Search*) parameter;
    char title[256] = { 0 };
    GetWindowTextA (window, title, (int) sizeof (title) - 1);

    if (IsWindowVisible (window) && strcmp (title, search->title) == 0)
    {
        PostMessageA (window, WM_CLOSE, 0, 0);
        ++search->found;
    }

    return TRUE;
}

int main (int argc, char** argv)
{
    struct Search search = { NULL, 0 };

    if (argc != 2)
        return 2;

    search.title = argv[1];
    EnumWindows (askToClose, (LPARAM) &search);
    return search.found > 0 ? 0 : 1;
}
