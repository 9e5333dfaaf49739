/*
 * Exercises ColorSwatchView and kovela::colorFromHex under QTest. Each view is built from a getter
 * and a setter over a local int, so a test reads the selection straight from that int and can also
 * change it behind the view's back. Parsing is checked row by row against red, green, blue and
 * alpha lists. Palette content and order, the white selection mark, clicks, keys, accessible names
 * and the column layout are checked on views. showsMark renders a swatch and samples one pixel, so
 * it sees whatever the view would paint at that moment.
 */
#include "ColorSwatchView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Whether the swatch is drawn with its white mark: the bar sits just under the swatch's middle.
bool showsMark(QAbstractButton *swatch)
{
    // grab() renders the swatch at the time of the call, so the result follows the value the
    // getter returns then, as the check after setting selection to 0 relies on.
    const QImage image = swatch->grab().toImage();
    const QPoint bar(image.width() / 2, image.height() / 2 + 2);
    // Exact equality with opaque white: any other colour at that pixel, a blend included, counts
    // as no mark.
    return image.pixelColor(bar) == QColor(Qt::white);
}

} // namespace

class TestColorSwatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorFromHex_data();
    void colorFromHex();
    void paletteOrder();
    void tapMovesTheMark();
    void keyboardAndNames();
    void columnsFitTheWidth_data();
    void columnsFitTheWidth();
};

// Each row pairs an input with the expected red, green, blue and alpha; the rows whose input is
// rejected all expect {1, 1, 0, 1}.
void TestColorSwatches::colorFromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rgba");

    QTest::newRow("six digits") << u"#553711"_s << QList<int>{85, 55, 17, 255};
    QTest::newRow("upper case") << u"#668CB3"_s << QList<int>{102, 140, 179, 255};
    // Three digits double each one: a gives 0xaa = 170, b gives 187, c gives 204.
    QTest::newRow("three digits") << u"#abc"_s << QList<int>{170, 187, 204, 255};
    // The first pair is alpha, 0x80 = 128; then 0x11, 0x22 and 0x33 give 17, 34 and 51.
    QTest::newRow("eight digits: opacity first") << u"#80112233"_s << QList<int>{17, 34, 51, 128};
    // Leading blanks, a doubled '#', a trailing ';' and the newline are expected to be dropped
    // before the digits are counted.
    QTest::newRow("blanks and signs around") << u"  ##553711;\n"_s << QList<int>{85, 55, 17, 255};
    // The reading stops at the sign, the length still counts it: 0x12 read as a six-digit colour.
    QTest::newRow("sign inside") << u"#12-456"_s << QList<int>{0, 0, 18, 255};
    // As with the sign: reading stops at g after 0x12, while six characters still choose the
    // six-digit form.
    QTest::newRow("letter outside hex") << u"#12g456"_s << QList<int>{0, 0, 18, 255};
    // Empty input and the wrong lengths, five and seven, are rejected.
    QTest::newRow("empty") << QString() << QList<int>{1, 1, 0, 1};
    QTest::newRow("five digits") << u"#12345"_s << QList<int>{1, 1, 0, 1};
    QTest::newRow("seven digits") << u"#1234567"_s << QList<int>{1, 1, 0, 1};
    // é is not a digit but still makes seven characters, so the length alone rejects it.
    QTest::newRow("accented letter counts") << u"#553711é"_s << QList<int>{1, 1, 0, 1};
    // The letter takes two UTF-16 units but counts as one character: three in all, so 0xab is read
    // as #0ab and expands to 0, 170, 187.
    QTest::newRow("letter outside the basic plane is one character")
        << u"#ab\U0001D400"_s << QList<int>{0, 170, 187, 255};
    // The combining accent joins the 1, leaving five characters, which is rejected.
    QTest::newRow("digit and its accent are one character") << u"#55371\u0301"_s << QList<int>{1, 1, 0, 1};
}

void TestColorSwatches::colorFromHex()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rgba);
    const QColor color = kovela::colorFromHex(text);
    // spec() is compared too, so even a rejected input must come back as an RGB colour rather than
    // an invalid one.
    QCOMPARE(color.spec(), QColor::Rgb);
    QCOMPARE((QList<int>{color.red(), color.green(), color.blue(), color.alpha()}), rgba);
}

void TestColorSwatches::paletteOrder()
{
    int selection = 33;
    // Both lambdas capture selection by reference; the view is declared after it and so destroyed
    // first.
    ColorSwatchView view({[&] { return selection; }, [&](const int &n) { selection = n; }});
    const QList<ColorSwatchView::TColor> colors = view.colors();
    QCOMPARE(colors.size(), 48);
    QSet<int> numbers;
    QSet<QUuid> ids;
    for (const ColorSwatchView::TColor &color : colors) {
        numbers.insert(color.number);
        ids.insert(color.id);
    }
    // Set sizes prove that the numbers 1 to 48 each appear once and that every id is distinct.
    QCOMPARE(numbers.size(), 48);
    QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 1);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 48);
    QCOMPARE(ids.size(), 48);
    // Display order is not number order: 33 comes first, 17 sits at index 27 and 48 closes the
    // list.
    QCOMPARE(colors.first().number, 33);
    QCOMPARE(colors.first().hex, u"#553711"_s);
    QCOMPARE(colors.at(27).number, 17);
    QCOMPARE(colors.at(27).hex, u"#668CB3"_s);
    QCOMPARE(colors.last().number, 48);
    QCOMPARE(colors.last().hex, u"#a3a3a3"_s);

    // Every new view makes a new palette.
    ColorSwatchView other({[&] { return selection; }, [&](const int &n) { selection = n; }});
    QVERIFY(other.colors().first().id != colors.first().id);
    // Both first entries carry number 33, yet they must compare unequal, so equality is expected
    // to include the id.
    QVERIFY(!(other.colors().first() == colors.first()));
}

void TestColorSwatches::tapMovesTheMark()
{
    int selection = 33;
    int writes = 0;
    ColorSwatchView view({[&] { return selection; },
                          [&](const int &n) {
                              selection = n;
                              ++writes;
                          }});
    // heightForWidth gives the height that holds every row at 300 pixels wide, so all swatches are
    // laid out inside the view.
    view.resize(300, view.heightForWidth(300));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The initial value 33 marks swatch 33 and no other.
    QVERIFY(showsMark(view.swatch(33)));
    QVERIFY(!showsMark(view.swatch(48)));

    // The padding around a swatch is not the swatch.
    QTest::mouseClick(view.swatch(48), Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(selection, 33);
    // A click at the centre does select.
    QTest::mouseClick(view.swatch(48), Qt::LeftButton);
    QCOMPARE(selection, 48);
    QVERIFY(showsMark(view.swatch(48)));
    QVERIFY(!showsMark(view.swatch(33)));

    // The selected swatch again: the same number is written, nothing moves.
    QTest::mouseClick(view.swatch(48), Qt::LeftButton);
    QCOMPARE(selection, 48);
    // writes counts setter calls: the padding click made none, each of the two centre clicks made
    // one, even though the second repeated the value.
    QCOMPARE(writes, 2);

    // A number outside the palette: no mark anywhere.
    selection = 0;
    // Nothing tells the view that the value changed; each grab paints from the getter, which now
    // returns 0, a number no swatch carries.
    for (const ColorSwatchView::TColor &color : view.colors())
        QVERIFY2(!showsMark(view.swatch(color.number)), qPrintable(QString::number(color.number)));
}

void TestColorSwatches::keyboardAndNames()
{
    int selection = 33;
    ColorSwatchView view({[&] { return selection; }, [&](const int &n) { selection = n; }});
    // A listener hears which colour it is, not a bare number.
    for (const ColorSwatchView::TColor &color : view.colors()) {
        QAccessibleInterface *swatch = QAccessible::queryAccessibleInterface(view.swatch(color.number));
        QVERIFY(swatch);
        // For number 17 the expected name is "Couleur 17, #668CB3".
        QCOMPARE(swatch->text(QAccessible::Name), u"Couleur %1, %2"_s.arg(color.number).arg(color.hex));
    }
    // StrongFocus lets a swatch take focus both by Tab and by click.
    QCOMPARE(view.swatch(17)->focusPolicy(), Qt::StrongFocus);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow(); // no window manager under Xvfb
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.swatch(17)->setFocus();
    // Space on the focused swatch selects it, as a click does.
    QTest::keyClick(view.swatch(17), Qt::Key_Space);
    QCOMPARE(selection, 17);

    // Arrows and Tab walk the palette in display order; Return and Enter choose, as Space does.
    const struct
    {
        Qt::Key key;
        int focused;
        int selected;
    } steps[] = {{Qt::Key_Right, 21, 17}, {Qt::Key_Return, 21, 21}, {Qt::Key_Left, 17, 21},
                 {Qt::Key_Tab, 21, 21},   {Qt::Key_Down, 22, 21},   {Qt::Key_Enter, 22, 22}};
    for (const auto &step : steps) {
        // Sent to whichever widget holds focus, so each key acts where the previous step left it.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QCOMPARE(QApplication::focusWidget(), view.swatch(step.focused));
        QCOMPARE(selection, step.selected);
    }
}

void TestColorSwatches::columnsFitTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");

    // 2 pixels of padding on each side, columns of at least 50 with 8 between them.
    QTest::newRow("narrower than one column") << 30 << 1;
    QTest::newRow("one column") << 54 << 1;
    QTest::newRow("just under two") << 111 << 1;
    // 112 − 4 = 108 = 50 + 8 + 50, just room for two; 111 leaves 107.
    QTest::newRow("two") << 112 << 2;
    // 276 inside the padding: four columns take 4·50 + 3·8 = 224, five would take 282.
    QTest::newRow("inspector width") << 280 << 4;
    // 696 inside the padding: twelve columns take 672, thirteen would take 730.
    QTest::newRow("wide") << 700 << 12;
}

void TestColorSwatches::columnsFitTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    int selection = 33;
    ColorSwatchView view({[&] { return selection; }, [&](const int &n) { selection = n; }});
    view.resize(width, view.heightForWidth(width));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.columnCount(), columns);
    // Rows round up: 48 swatches over 4 columns give 12 rows, so the expected height is 4 + 240 +
    // 22 = 266.
    const int rows = (48 + columns - 1) / columns;
    // Two pixels of padding top and bottom, 20 per row and 2 between rows.
    QCOMPARE(view.heightForWidth(width), 4 + rows * 20 + (rows - 1) * 2);
    // Rows fill from left to right: the swatch after a full row starts the next one.
    if (columns < 48) {
        const QAbstractButton *first = view.swatch(view.colors().at(0).number);
        const QAbstractButton *next = view.swatch(view.colors().at(columns).number);
        QCOMPARE(next->x(), first->x());
        // One row height plus one gap: 20 + 2 = 22.
        QCOMPARE(next->y(), first->y() + 22);
    }
}

QTEST_MAIN(TestColorSwatches)
#include "tst_colorswatches.moc"
