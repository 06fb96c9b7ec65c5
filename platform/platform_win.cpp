#include "platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <dwmapi.h>
#include <windows.h>

namespace Platform {

void limitHeapArenas()
{
    // The Windows heap needs no limit.
}

void releaseFreedHeap()
{
    // The Windows heap gives back what it can by itself.
}

bool attachParentConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    FILE *stream = nullptr;
    // Attaching alone does not redirect the C streams, so both are reopened on the console's
    // output.
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    return true;
}

void applyWindowChrome(WId window)
{
    const HWND hwnd = reinterpret_cast<HWND>(window);
    const BOOL darkMode = TRUE;
    const COLORREF captionColour = 0x00120F0F; // the scene's surface, #0F0F12
    const COLORREF textColour = 0x00F2F2F2; // the scene's text, #F2F2F2
    DwmSetWindowAttribute(hwnd, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &darkMode, sizeof darkMode);
    DwmSetWindowAttribute(hwnd, 35 /* DWMWA_CAPTION_COLOR */, &captionColour, sizeof captionColour);
    DwmSetWindowAttribute(hwnd, 36 /* DWMWA_TEXT_COLOR */, &textColour, sizeof textColour);
}

void showInFolder(const QString &path)
{
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,"), QDir::toNativeSeparators(path)}, QString());
}

bool hasDefaultApplication(const QString &)
{
    // Opening a document reports a missing association by itself here.
    return true;
}

bool canChangeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace Platform

#endif
