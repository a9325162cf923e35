// Short forms for declaring the program's dialog templates.
#pragma once

#include <dialog.h>

#include <initializer_list>

namespace dlgtpl {

using platform::Ctl;

// One control: id, kind, text, grid cell; the rest by the chained setters.
struct C : platform::DlgControl {
    C(int id_, Ctl kind_, const QString& text_, int row_, int col_) {
        id = id_;
        kind = kind_;
        text = text_;
        row = row_;
        col = col_;
    }
    C& Span(int rows, int cols) {
        rowSpan = rows;
        colSpan = cols;
        return *this;
    }
    C& Style(unsigned s) {
        style = s;
        return *this;
    }
    C& Buddy(int b) {
        buddy = b;
        return *this;
    }
    C& Image(int i) {
        image = i;
        return *this;
    }
    C& MinSize(int w, int h) {
        minWidth = w;
        minHeight = h;
        return *this;
    }
};

inline bool Register(UINT id, const QString& caption, std::initializer_list<C> controls) {
    platform::DlgTemplate t;
    t.id = id;
    t.caption = caption;
    for (const C& c : controls)
        t.controls.push_back(c);
    return platform::RegisterDialogTemplate(std::move(t));
}

}  // namespace dlgtpl
