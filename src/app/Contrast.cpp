/*
 * Computes the WCAG relative luminance and contrast ratio of colours, and uses them to adjust text
 * colours until they read on a background. readableOn blends the wanted colour towards black or
 * white in small steps until the ratio reaches the minimum, and readableStyle turns that result
 * into a style sheet for the widget's current background. setStyleSheetIfChanged skips setting a
 * sheet that is already in place. applyDesktopPalette installs the Fusion style with a fixed dark
 * palette, but only when GTK_THEME asks for a dark theme.
 */
#include "Contrast.h"

#include <QWidget>
#include <cmath>

namespace qvt {

namespace {

double channel(double c)
{
    // Linearises one sRGB channel in 0..1; for example, 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4,
    // about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t), float(x.greenF() + (y.greenF() - x.greenF()) * t),
                            float(x.blueF() + (y.blueF() - x.blueF()) * t));
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    // The 0.05 offset keeps the divisor above zero; black on white gives (1 + 0.05) / (0 + 0.05) =
    // 21, and equal colours give 1.
    return (la + 0.05) / (lb + 0.05);
}

QColor readableOn(const QColor &wanted, const QColor &background, double minimum)
{
    if (contrastRatio(wanted, background) >= minimum)
        return wanted;
    // Towards black on a light background, towards white on a dark one; one
    // of the two always reaches 4.5:1.
    const QColor end = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // Twenty blends of 5% each; the first that meets the minimum is returned, so the colour
    // changes no more than needed.
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mix(wanted, end, step / 20.0);
        if (contrastRatio(c, background) >= minimum)
            return c;
    }
    // No blend met the minimum, so the end colour itself is returned.
    return end;
}

void setStyleSheetIfChanged(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

QString readableStyle(const QWidget *widget, const QColor &wanted)
{
    // Reads the palette as it is at call time, so a later palette change needs a fresh style.
    const QColor bg = widget->palette().color(widget->backgroundRole());
    return QStringLiteral("color: %1").arg(readableOn(wanted, bg).name());
}

} // namespace qvt

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace qvt {

void applyDesktopPalette()
{
    // Matches the suffix case-insensitively; any other value leaves the style and palette
    // untouched.
    if (!qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"), Qt::CaseInsensitive))
        return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xc8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    p.setColor(QPalette::BrightText, Qt::white);
    // Disabled text gets a dimmer grey so that it differs from enabled text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x9a, 0x9a, 0x9a));
    QApplication::setPalette(p);
}

} // namespace qvt
