// Short forms for declaring the program's dialog templates.
#pragma once

#include <dialog.h>

#include <initializer_list>

namespace dlgtpl {

using platform::Ctl;

// One control: id, kind, text, grid cell; the rest by the chained setters.
struct C : platform::DlgControl {
    C(int id_, Ctl kind_, const QString& text_, int row_, int col_) : platform::DlgControl(id_, kind_, text_) {
        at(row_, col_);
    }
    C& Span(int rows, int cols) {
        rowSpan = rows;
        colSpan = cols;
        return *this;
    }
    C& Style(unsigned s) {
        style(s);
        return *this;
    }
    C& Buddy(int b) {
        buddy(b);
        return *this;
    }
    C& Image(int i) {
        image(i);
        return *this;
    }
    C& MinSize(int w, int h) {
        minSize(w, h);
        return *this;
    }
};

inline bool Register(UINT id, const QString& caption, std::initializer_list<C> controls) {
    std::vector<platform::DlgControl> list(controls.begin(), controls.end());
    return platform::RegisterDialogTemplate(platform::DlgTemplate(id, caption, std::move(list)));
}

}  // namespace dlgtpl
