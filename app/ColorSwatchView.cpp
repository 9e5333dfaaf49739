/*
 * Builds the grid of clickable colour swatches for the service's palette and parses hex colour
 * text. Each Swatch holds a copy of the view's Binding, so it reads the selection when it paints
 * and writes it through the view when clicked. After a click the view repaints every swatch, which
 * moves the white mark. Layout is computed from the width: the columns that fit at the minimum
 * width share the space, and heightForWidth reports the rows needed so a layout can size the view.
 * m_colors and m_swatches are filled together and share indices.
 */
#include "ColorSwatchView.h"

#include "TextCompare.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace kovela {

namespace {

constexpr int swatchWidth = 44;
constexpr int swatchHeight = 14;
constexpr int swatchPadding = 3;
// Each cell is the swatch plus padding on both sides: 44 + 6 = 50 by 14 + 6 = 20 pixels.
constexpr int cellWidth = swatchWidth + 2 * swatchPadding;
constexpr int cellHeight = swatchHeight + 2 * swatchPadding;

// The service's palette in display order: (colour number, hex).
const struct
{
    int number;
    const char *hex;
} swatchPalette[] = {
    {33, "#553711"}, {34, "#724f22"}, {35, "#9c6013"}, {5, "#ca7609"},  {6, "#f16c20"},  {7, "#f58a4b"},
    {8, "#d2b53b"},  {36, "#f6c811"}, {3, "#a01a1a"},  {37, "#ce1212"}, {2, "#cf2424"},  {1, "#f2665b"},
    {38, "#b20d47"}, {39, "#d8135a"}, {40, "#e81f78"}, {41, "#f5699a"}, {12, "#7a0f60"}, {11, "#9d3283"},
    {10, "#b84e9d"}, {9, "#d96fbf"},  {13, "#542382"}, {14, "#7742a9"}, {15, "#8763ca"}, {16, "#b586e2"},
    {20, "#133897"}, {19, "#2951b9"}, {18, "#4770d8"}, {17, "#668CB3"}, {21, "#1a5173"}, {22, "#1a699c"},
    {23, "#0080a6"}, {24, "#4aaace"}, {28, "#176413"}, {27, "#2d850e"}, {26, "#5a8121"}, {25, "#88b347"},
    {29, "#0f4c30"}, {30, "#386651"}, {31, "#00855b"}, {32, "#4fb5a1"}, {42, "#5c1c1c"}, {4, "#7e3838"},
    {43, "#a55757"}, {44, "#c37070"}, {45, "#000000"}, {46, "#383838"}, {47, "#757575"}, {48, "#a3a3a3"},
};

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

// Cuts leading and trailing characters that are neither letters, digits nor marks, keeping those
// inside. For example " #abc; " gives "abc". Working on code points keeps surrogate pairs whole.
QString trimmedToAlphanumerics(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && !isAlphanumeric(codePoints.at(first)))
        ++first;
    while (last > first && !isAlphanumeric(codePoints.at(last - 1)))
        --last;
    const QList<uint> kept = codePoints.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// A hexadecimal number at the start of digits, with an optional "0x"; as many digits as there are (the value
// saturates), 0 when none.
quint64 leadingHexNumber(const QString &digits)
{
    qsizetype at = 0;
    if (digits.size() > 2 && digits.at(0) == u'0' && (digits.at(1) == u'x' || digits.at(1) == u'X') &&
        hexDigit(digits.at(2)) >= 0)
        at = 2;
    quint64 value = 0;
    for (; at < digits.size() && hexDigit(digits.at(at)) >= 0; ++at) {
        // Once another 4-bit shift would overflow, the value sticks at the maximum for every
        // remaining digit.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            value = std::numeric_limits<quint64>::max();
        else
            value = (value << 4) | quint64(hexDigit(digits.at(at)));
    }
    return value;
}

class Swatch : public QAbstractButton
{
public:
    // The binding is copied, so every swatch shares the view's getter and setter.
    Swatch(const QString &hex, int number, const Binding<int> &selection, QWidget *parent)
        : QAbstractButton(parent), m_color(colorFromHex(hex)), m_number(number), m_selection(selection)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // A bare number says nothing to a listener; the hex value tells the colour apart.
        setAccessibleName(QStringLiteral("Couleur %1, %2").arg(number).arg(hex));
        setFixedSize(cellWidth, cellHeight);
    }

    // Read at each paint, so the mark follows the selection without any state in the swatch.
    bool isMarked() const { return m_selection.get() == m_number; }

protected:
    // Return and Enter choose the colour, as Space does.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }

    // Only the swatch itself takes a click, not the padding around it.
    bool hitButton(const QPoint &pos) const override
    {
        return QRect(swatchPadding, swatchPadding, swatchWidth, swatchHeight).contains(pos);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF swatch(swatchPadding, swatchPadding, swatchWidth, swatchHeight);
        QPainterPath shape;
        shape.addRoundedRect(swatch, 7, 7);
        painter.fillPath(shape, m_color);
        if (isMarked()) {
            // The bar with the 5 pixels above it is centred, so it sits just under the swatch's middle.
            const QRectF bar(swatch.center().x() - 10, swatch.center().y() - 4.5 + 5, 20, 4);
            QPainterPath mark;
            mark.addRoundedRect(bar, 2, 2);
            painter.fillPath(mark, Qt::white);
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(swatch.adjusted(-1.5, -1.5, 1.5, 1.5), 8, 8);
        }
    }

private:
    QColor m_color;
    int m_number;
    Binding<int> m_selection;
};

} // namespace

QColor colorFromHex(const QString &text)
{
    // Worked example: "#1a2b3c" trims to "1a2b3c", six characters, so v is 0x1a2b3c and the colour
    // is r 26, g 43, b 60 with alpha 255.
    const QString digits = trimmedToAlphanumerics(text);
    const quint64 v = leadingHexNumber(digits);
    quint64 a = 1, r = 1, g = 1, b = 0;
    // The length is counted in characters: an accent on a digit or a letter outside the basic plane is one.
    switch (graphemeCount(digits)) {
    case 8:
        a = v >> 24, r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
        break;
    case 6:
        a = 255, r = v >> 16, g = (v >> 8) & 255, b = v & 255;
        break;
    case 3:
        // Each short digit is repeated: "#abc" gives v = 0xabc, and 0xa * 17 = 170, 0xb * 17 = 187
        // and 0xc * 17 = 204.
        a = 255, r = (v >> 8) * 17, g = ((v >> 4) & 15) * 17, b = (v & 15) * 17;
        break;
    default:
        break;
    }
    return QColor::fromRgb(int(r), int(g), int(b), int(a));
}

size_t qHash(const ColorSwatchView::TColor &color, size_t seed)
{
    // Every field is hashed, matching the defaulted == that compares all three.
    return qHashMulti(seed, color.id, color.number, color.hex);
}

ColorSwatchView::ColorSwatchView(Binding<int> selection, QWidget *parent)
    : QWidget(parent), m_selection(std::move(selection))
{
    for (const auto &entry : swatchPalette) {
        // A new uuid is made for each entry in each view, so two views never share ids.
        const TColor color{QUuid::createUuid(), entry.number, QString::fromLatin1(entry.hex)};
        m_colors.append(color);
        auto *swatch = new Swatch(color.hex, color.number, m_selection, this);
        // Every swatch is repainted, so the one that lost the selection drops its mark too.
        connect(swatch, &QAbstractButton::clicked, this, [this, number = color.number] {
            m_selection.set(number);
            for (QAbstractButton *each : std::as_const(m_swatches))
                each->update();
        });
        m_swatches.append(swatch);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Relies on m_colors and m_swatches being appended together in the constructor, so one index finds
// both.
QAbstractButton *ColorSwatchView::swatch(int number) const
{
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        if (m_colors.at(i).number == number)
            return m_swatches.at(i);
    }
    return nullptr;
}

int ColorSwatchView::columnsFor(int width) const
{
    const int usable = width - 2 * padding;
    // The spacing is added once more because n columns have only n - 1 gaps. For a width of 226,
    // usable is 222 and (222 + 8) / 58 gives 3 columns. At least one column is always returned,
    // even for tiny widths.
    return std::max(1, (usable + columnSpacing) / (minimumColumnWidth + columnSpacing));
}

int ColorSwatchView::columnCount() const
{
    return columnsFor(width());
}

int ColorSwatchView::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up: 48 colours in 3 columns make 16 rows, so the height is 4 + 16 * 20 + 15 * 2 =
    // 354.
    const int rows = int((m_colors.size() + columns - 1) / columns);
    return 2 * padding + rows * cellHeight + (rows - 1) * rowSpacing;
}

QSize ColorSwatchView::sizeHint() const
{
    // Four minimum columns: 2 * 2 + 4 * 50 + 3 * 8 = 228 wide, which columnsFor turns back into 4
    // columns of 12 rows.
    const int width = 2 * padding + 4 * minimumColumnWidth + 3 * columnSpacing;
    return {width, heightForWidth(width)};
}

QSize ColorSwatchView::minimumSizeHint() const
{
    return {2 * padding + minimumColumnWidth, cellHeight};
}

void ColorSwatchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSwatches();
}

void ColorSwatchView::placeSwatches()
{
    // As many columns of at least the minimum width as fit, sharing the width; each swatch centred in its cell.
    const int columns = columnCount();
    // At 228 pixels with 4 columns, each column is (228 - 4 - 24) / 4 = 50, so the swatches sit at
    // x = 2, 60, 118 and 176.
    const double columnWidth = double(width() - 2 * padding - (columns - 1) * columnSpacing) / columns;
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        const int column = int(i % columns);
        const int row = int(i / columns);
        const double left = padding + column * (columnWidth + columnSpacing) + (columnWidth - cellWidth) / 2;
        m_swatches.at(i)->move(int(left), padding + row * (cellHeight + rowSpacing));
    }
}

} // namespace kovela
