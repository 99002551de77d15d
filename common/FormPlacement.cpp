/*
 * Keeps a window's size and position as four settings strings, each named after the form plus a
 * suffix. SaveFormPlacement writes them; RestoreFormPlacement reads them back, has
 * ComputePlacement work out the rectangle from them, the current geometry and the screen size, and
 * applies it. The suffixes are spelled out in both, so a change in one must be made in the other.
 */
#include "common/FormPlacement.h"

#include "common/Placement.h"
#include "common/Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <string>

namespace qm {

namespace {
QSize ScreenSize(const QWidget* form) {
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a fixed size still gives the placement something to work with.
    return screen ? screen->size() : QSize(1024, 768);
}

std::string ControlKey() { return std::string(kProductKey) + std::string(kControlSubkey); }

std::string ValueName(std::string_view name, std::string_view suffix) {
    return std::string(name) + std::string(suffix);
}
} // namespace

void SaveFormPlacement(const QWidget* form, std::string_view name) {
    if (!form) return;
    // No maximized flag is written; the full screen size stands in for it among the four values.
    const QSize size = form->isMaximized() ? ScreenSize(form) : form->size();
    const std::string key = ControlKey();
    WriteMachineRegString(key, ValueName(name, "_Width"), std::to_string(size.width()));
    WriteMachineRegString(key, ValueName(name, "_Height"), std::to_string(size.height()));
    WriteMachineRegString(key, ValueName(name, "_Left"), std::to_string(form->x()));
    WriteMachineRegString(key, ValueName(name, "_Top"), std::to_string(form->y()));
}

void RestoreFormPlacement(QWidget* form, std::string_view name) {
    if (!form) return;
    const std::string key = ControlKey();
    auto read = [&](std::string_view suffix) {
        return ReadMachineRegString(key, ValueName(name, suffix), "");
    };
    const StoredPlacement stored{read("_Width"), read("_Height"), read("_Left"), read("_Top")};
    const QSize screen = ScreenSize(form);
    const Placement p = ComputePlacement({form->x(), form->y(), form->width(), form->height()},
                                         stored, screen.width(), screen.height());
    form->resize(p.rect.width, p.rect.height);
    form->move(p.rect.left, p.rect.top);
    // Added after the resize and move, so the plain rectangle is set first; the OR keeps the
    // window's other state bits.
    if (p.maximized) form->setWindowState(form->windowState() | Qt::WindowMaximized);
}

} // namespace qm
