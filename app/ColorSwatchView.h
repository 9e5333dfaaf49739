#pragma once

#include "Binding.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

class QAbstractButton;

namespace kovela {

// Reads "#rrggbb", "#rgb" or "#aarrggbb" (signs and blanks around the digits ignored); any other length gives
// the nearly invisible colour (1, 1, 0) with opacity 1/255.
QColor colorFromHex(const QString &text);

// The calendar's 48 colours as a grid of swatches; a click makes a swatch's colour number the selection,
// which carries a white mark. Each swatch takes the keyboard focus (Space, Return or Enter choose it) and is
// named by its colour number and hex value.
class ColorSwatchView : public QWidget
{
    Q_OBJECT
public:
    struct TColor
    {
        QUuid id;
        int number = 0;
        QString hex;

        friend bool operator==(const TColor &, const TColor &) = default;
    };

    // Swatch cells and their layout, in pixels.
    static constexpr int minimumColumnWidth = 50;
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 2;
    static constexpr int padding = 2;

    explicit ColorSwatchView(Binding<int> selection, QWidget *parent = nullptr);

    const QList<TColor> &colors() const { return m_colors; }
    int columnCount() const;
    // The swatch of a colour number; null when the palette has none.
    QAbstractButton *swatch(int number) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsFor(int width) const;
    void placeSwatches();

    Binding<int> m_selection;
    QList<TColor> m_colors;
    QList<QAbstractButton *> m_swatches;
};

size_t qHash(const ColorSwatchView::TColor &color, size_t seed = 0);

} // namespace kovela
