/*
 * Gives menus and dark panels one look: a proxy over Fusion that paints menu panels, items,
 * separators and check marks itself and sizes the rows to match, plus a dark palette. styleMenu
 * prepares one menu with the style, palette, font and a right-to-left layout; styleDarkControls
 * does the same for a panel and each widget inside it. One shared MenuStyle from menuStyle()
 * serves them all. drawControl and sizeFromContents both split an item's text at its first tab
 * into title and shortcut, so the measured width fits what is drawn.
 */
#include "ui/menu_style.h"

#include "ui/fonts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace velmo {

namespace {

// The bars are grey 0.03 at 72 % over the picture; an opaque panel of about
// that tone over a dark video.
const QColor kPanel = QColor(30, 30, 32);
const QColor kEdge = QColor::fromRgbF(1, 1, 1, 0.14f);
const QColor kSeparator = QColor::fromRgbF(1, 1, 1, 0.12f);
const QColor kText = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
const QColor kSecondaryText = QColor::fromRgbF(1, 1, 1, 0.55f);
const QColor kDisabledText = QColor::fromRgbF(1, 1, 1, 0.35f);
// Both the palette's Highlight and the fill of a selected row.
const QColor kSelection = QColor::fromRgbF(0.04f, 0.52f, 1.0f);

// An item's row: the mark's column at the leading edge, then the title, then
// (context menu) the shortcut at the trailing edge.
constexpr int kItemHeight = 26;
constexpr int kSeparatorHeight = 9;
constexpr int kEdgeMargin = 8;
constexpr int kMarkSide = 12;
constexpr int kMarkGap = 8;
constexpr int kTrailingMargin = 14;
constexpr int kShortcutGap = 28;
// The selection's inset from the row's sides; the margin metrics return one less because the
// 1-pixel panel frame adds the other.
constexpr int kPanelMargin = 4;

// The title's leading offset, 8 + 12 + 8 = 28 pixels, leaving the mark's column before it in both
// drawing and sizing.
int titleStart() {
    return kEdgeMargin + kMarkSide + kMarkGap;
}

// A check mark in `box`, as a stroked path.
void drawMark(QPainter* painter, const QRectF& box, const QColor& color) {
    // Points are fractions of the box, so the mark scales with it: in a 12-pixel box the stroke
    // runs from (1.44, 6.6) to (4.8, 9.84) to (10.8, 2.4) from its corner.
    QPainterPath mark;
    mark.moveTo(box.left() + box.width() * 0.12, box.top() + box.height() * 0.55);
    mark.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.82);
    mark.lineTo(box.left() + box.width() * 0.9, box.top() + box.height() * 0.2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(mark);
    painter->restore();
}

// One line of text at the leading (or trailing) edge of `area` in the menu's
// direction, laid out in the text's own direction. "&&" shows as "&" and no
// letter is underlined.
void drawEdgeText(QPainter* painter, const QRect& area, Qt::LayoutDirection menuDirection,
                  bool leading, const QString& text, const QColor& color) {
    // Leading is the right side in a right-to-left menu and the left otherwise, trailing the
    // reverse: a right-to-left menu's shortcut (leading false) goes to the left.
    const bool right = (menuDirection == Qt::RightToLeft) == leading;
    painter->save();
    painter->setPen(color);
    // The painter follows the text's own direction, so a Latin title in a right-to-left menu keeps
    // its order; AlignAbsolute keeps the chosen side from being flipped by that direction.
    painter->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter->drawText(
        area,
        int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter) |
            Qt::TextSingleLine | Qt::TextHideMnemonic,
        text);
    painter->restore();
}

} // namespace

// Everything not overridden below falls through to Fusion.
MenuStyle::MenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

MenuStyle* menuStyle() {
    // Never deleted: menus and panels may outlive any owner but the process.
    static MenuStyle* style = new MenuStyle;
    return style;
}

QPalette darkPalette() {
    // QPalette(kPanel) derives every role from the panel colour first; the roles set below then
    // replace most of them.
    QPalette p(kPanel);
    p.setColor(QPalette::Window, kPanel);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, QColor(22, 22, 24));
    p.setColor(QPalette::AlternateBase, kPanel);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, QColor(52, 52, 56));
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, kSelection);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, kPanel);
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::PlaceholderText, kSecondaryText);
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(64, 64, 68));
    p.setColor(QPalette::Mid, QColor(44, 44, 48));
    p.setColor(QPalette::Dark, QColor(18, 18, 20));
    p.setColor(QPalette::Shadow, Qt::black);
    // Disabled text in all three roles gets the same faded white as a disabled menu item.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kDisabledText);
    return p;
}

QString literalMenuText(const QString& title) {
    QString text = title;
    // Doubling each ampersand makes a track name show as written instead of a single & marking a
    // mnemonic: "Rock & Roll" becomes "Rock && Roll".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

void styleMenu(QMenu* menu) {
    menu->setStyle(menuStyle());
    menu->setPalette(darkPalette());
    menu->setFont(uiFont(13, QFont::Normal));
    // Right-to-left puts the check mark column on the right and right-aligns titles, whatever
    // language the items are in.
    menu->setLayoutDirection(Qt::RightToLeft);
    // The panel is painted whole by the style; no shadow or translucency that
    // a window manager without compositing would show as black.
    menu->setAttribute(Qt::WA_TranslucentBackground, false);
}

void styleDarkControls(QWidget* panel) {
    const QPalette palette = darkPalette();
    QList<QWidget*> widgets = panel->findChildren<QWidget*>();
    // findChildren reaches every descendant but not the panel itself, so the panel is added first.
    widgets.prepend(panel);
    for (QWidget* widget : widgets) {
        widget->setStyle(menuStyle());
        // The labels keep their own text colours.
        QPalette own = widget->palette();
        own.setColor(QPalette::Window, palette.color(QPalette::Window));
        for (QPalette::ColorRole role :
             {QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::ButtonText,
              QPalette::Text, QPalette::Highlight, QPalette::HighlightedText, QPalette::Light,
              QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            own.setColor(role, palette.color(role));
        widget->setPalette(own);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The list it pops up is a window of its own.
            QAbstractItemView* list = combo->view();
            list->setStyle(menuStyle());
            list->setPalette(palette);
            list->window()->setStyle(menuStyle());
            list->window()->setPalette(palette);
        }
    }
}

void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    switch (element) {
    // The panel is filled and the frame only outlined; both draw the 1-pixel edge, with right and
    // bottom pulled in by one so the line stays inside the rect.
    case PE_PanelMenu:
    case PE_FrameMenu:
        painter->save();
        if (element == PE_PanelMenu)
            painter->fillRect(option->rect, kPanel);
        painter->setPen(kEdge);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    case PE_IndicatorMenuCheckMark:
        // The option's Text colour is used, so the mark follows whatever palette the option
        // carries.
        drawMark(painter, option->rect, option->palette.color(QPalette::Text));
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    // The area no item covers is filled too, so no other colour shows between or after the rows.
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, kPanel);
        return;
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Controls other than menu items, and items without a menu-item option, go to Fusion.
    if (element != CE_MenuItem || item == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect row = item->rect;
    // Each row starts from the panel colour, so a row that was selected before is painted plain
    // again.
    painter->fillRect(row, kPanel);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // A 1-pixel line across the row's middle, 8 pixels from each side: in a 9-pixel separator
        // row starting at y 0 it lies at y 4.
        painter->fillRect(
            QRect(row.left() + kEdgeMargin, row.center().y(), row.width() - 2 * kEdgeMargin, 1),
            kSeparator);
        return;
    }
    const bool enabled = item->state & State_Enabled;
    // A disabled item is never drawn selected, even under the pointer.
    const bool selected = enabled && (item->state & State_Selected);
    if (selected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kSelection);
        // Inset 4 from the sides and 1 from top and bottom, with corners of radius 4.
        painter->drawRoundedRect(QRectF(row.adjusted(kPanelMargin, 1, -kPanelMargin, -1)), 4, 4);
        painter->restore();
    }
    const QColor text = !enabled ? kDisabledText : selected ? QColor(Qt::white) : kText;
    const Qt::LayoutDirection direction = item->direction;

    // Only checked items show a mark, and exclusive and non-exclusive checks look the same.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        const QRect box(row.left() + kEdgeMargin, row.top() + (row.height() - kMarkSide) / 2,
                        kMarkSide, kMarkSide);
        // visualRect mirrors the box in a right-to-left row, putting the mark at the right end.
        drawMark(painter, visualRect(direction, row, box), text);
    }

    QString title = item->text;
    QString shortcut;
    // Only the first tab splits; a later tab stays in the shortcut.
    if (const qsizetype tab = title.indexOf(QLatin1Char('\t')); tab >= 0) {
        shortcut = title.mid(tab + 1);
        title.truncate(tab);
    }
    painter->save();
    painter->setFont(item->font);
    // Title and shortcut share one area, from titleStart to 14 before the trailing edge, and
    // drawEdgeText pushes them to opposite ends; a negative width is clamped to 0.
    const QRect textArea(row.left() + titleStart(), row.top(),
                         std::max(0, row.width() - titleStart() - kTrailingMargin), row.height());
    drawEdgeText(painter, visualRect(direction, row, textArea), direction, true, title, text);
    if (!shortcut.isEmpty())
        drawEdgeText(painter, visualRect(direction, row, textArea), direction, false, shortcut,
                     selected ? QColor(Qt::white) : kSecondaryText);
    painter->restore();
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || item == nullptr)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Separators keep the width offered and are 9 pixels high.
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {size.width(), kSeparatorHeight};
    QString title = item->text;
    QString shortcut;
    if (const qsizetype tab = title.indexOf(QLatin1Char('\t')); tab >= 0) {
        shortcut = title.mid(tab + 1);
        title.truncate(tab);
    }
    const QFontMetrics metrics(item->font);
    const int flags = Qt::TextSingleLine | Qt::TextHideMnemonic;
    // The row's parts added up: a title 60 pixels wide gives 28 + 60 + 14 = 102, plus 28 and the
    // shortcut's width when there is one.
    int width = titleStart() + metrics.size(flags, title).width() + kTrailingMargin;
    if (!shortcut.isEmpty())
        width += kShortcutGap + metrics.size(flags, shortcut).width();
    // At least 26 high; a font taller than 20 pixels makes the row its height plus 6.
    return {width, std::max(kItemHeight, metrics.height() + 6)};
}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    switch (metric) {
    case PM_MenuPanelWidth:
        // A 1-pixel frame plus margins of 3 puts the rows 4 pixels inside the panel's outer edge.
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return kPanelMargin - 1;
    case PM_SubMenuOverlap:
        // Submenus open flush against their parent menu instead of overlapping it.
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int MenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    switch (hint) {
    // No blink of a triggered item and no fade on hiding: the menu closes at once.
    case SH_Menu_FlashTriggeredItem:
    case SH_Menu_FadeOutOnHide:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace velmo
