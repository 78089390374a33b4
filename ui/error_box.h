#pragma once
// The program's error box and the guard that routes an operation's ScopeError into it. A handler
// that raises stops at the raising step; the box reports it and the program goes on.

#include "errors.h"

#include <QString>
#include <utility>

class QMessageBox;

// The box's text for an error message: the message, followed by "." when its last character
// sorts after "." (so "Done." and "Stop!" stay as they are, an empty message stays empty).
QString errorBoxText(const QString &message);

// The least width of a box titled `title` whose whole title shows in its title bar: the title in a
// bold title-bar font, plus room for the title bar's icon and buttons.
int boxWidthForTitle(const QString &title);

// Widens `box` to at least boxWidthForTitle of its title; its text, icon and buttons stay as they
// are. Called once the box has its title, text and buttons, before it is shown.
void fitBoxToTitle(QMessageBox &box);

// Shows the modal error box: the application title (application_identity.h), the critical icon,
// errorBoxText(message) and one OK button. Returns when the user has closed it; its own message loop keeps
// the program's events (and so the frames) flowing meanwhile.
void showErrorBox(const QString &message);

// Runs `handler`; a ScopeError it raises ends it there and is shown in the error box.
template <typename Handler> void reportErrors(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const ScopeError &error) {
        showErrorBox(error.message());
    }
}
