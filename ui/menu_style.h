#pragma once

// The look of every menu of the window (the chips' menus and the context menu)
// and of the style panel's controls: the bars' dark panel with a thin light
// edge, a blue row under the pointer, and a check mark on the current choice
// only (items that are not chosen show nothing, not an empty box). Menus are
// laid out right to left, as the interface is Persian: the mark stands at the
// right edge and each title is right-aligned, shaped in its own direction, so
// that a Latin title keeps its punctuation where it belongs.

#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QMenu;

namespace velmo {

class MenuStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Over Fusion, whatever the desktop's style is: the dark palette is drawn
    // the same everywhere.
    MenuStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

// The one instance every menu and the style panel share; it lives as long as
// the application.
MenuStyle* menuStyle();

// The bars' dark colours as a palette: panel, text, controls and selection.
QPalette darkPalette();

// The text a menu item is given for a title from outside (a quality label, a
// track name, a language): every "&" doubled, so that none becomes a keyboard
// mnemonic and the title shows exactly as given ("R&B", not "RB").
QString literalMenuText(const QString& title);

// Gives `menu` the dark look, its font and the right-to-left layout.
void styleMenu(QMenu* menu);

// Gives `panel` and every control in it (a combo box's list included) the
// bars' dark look: the menus' style and palette, so that no light box of the
// desktop's style stands on the dark panel.
void styleDarkControls(QWidget* panel);

} // namespace velmo
