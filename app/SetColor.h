// "颜色设置": picks the background colour of the self-painting dialogs and the
// frame colour.  Closed with its close box or Esc; the document then stores
// both colours in Config.ini when that file exists.
#pragma once

#include "ZavixDefs.h"

#include <dialog.h>

#include <functional>
#include <optional>

class CSetColor : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 217;
    enum : int {
        IDC_STATIC_BKCOLOR = 1330,
        IDC_STATIC_FRAMECOLOR = 1331,
    };

    explicit CSetColor(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnClickBackground();
    void OnClickFrame();

    // The system colour dialog: the chosen colour, or nothing when it was
    // not confirmed.  Tests replace it so that no modal window blocks.
    using ColorChooser = std::function<std::optional<COLORREF>(COLORREF initial)>;
    static ColorChooser SetColorChooser(ColorChooser chooser);   // returns the previous one
    static std::optional<COLORREF> ChooseColor(COLORREF initial);

protected:
    void paintEvent(QPaintEvent* event) override;
};
