/*
 * Keeps each widget's extra look as dynamic Qt properties on plain widgets (background colour,
 * pattern and cover images, corner radius, clipping, transform, shake count) and leaves the
 * drawing to a ViewPainter attached on first need. Setters store the property, refresh the mask
 * where radius or clipping changed, then schedule a repaint. Getters read the property back and
 * fall back to a default when it is unset. A transform is reduced to a rounded translation of the
 * widget's position, measured from a remembered base position while that translation is nonzero.
 * The shake is a child animation that calls setTransform on every frame.
 */
#include "View.h"

#include "ActivityIndicatorView.h"
#include "Image.h"
#include "QtColor.h"
#include "ViewPainter.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

namespace {
// Process-wide switch read by shake; on until set otherwise.
bool g_animationsEnabled = true;

// Only the translation part is kept, rounded to whole pixels: dx 2.6 moves 3 px; scale and
// rotation are ignored here.
QPoint translationOf(const QTransform& t) {
    return QPoint(qRound(t.dx()), qRound(t.dy()));
}
} // namespace

void View::setAnimationsEnabled(bool enabled) {
    g_animationsEnabled = enabled;
}

bool View::areAnimationsEnabled() {
    return g_animationsEnabled;
}

void View::setBackgroundColor(QWidget* view, Color color) {
    // The painter is attached before the property is stored, so the repaint below already draws
    // the colour.
    ViewPainter::ensure(view);
    view->setProperty("jovBackgroundColor", toQColor(color));
    // Only buttons get the styled flag, which makes ViewPainter draw their title itself instead of
    // Qt's button painting.
    if (qobject_cast<QAbstractButton*>(view) != nullptr) {
        view->setProperty("jovStyled", true); // the button draws its own background now, not its bevel
    }
    view->update();
}

std::optional<Color> View::backgroundColor(const QWidget* view) {
    const QVariant value = view->property("jovBackgroundColor");
    // An unset colour yields nullopt, which differs from an explicitly set clear colour.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return colorFromQColor(value.value<QColor>());
}

bool View::setBackgroundPatternImage(QWidget* view, const std::string& imageName) {
    // The image is drawn at the next paint; an image still being decoded is not waited for here.
    if (!Image::hasImageNamed(imageName)) {
        // Returns before the painter is attached or the property is touched, so any earlier
        // pattern stays.
        return false;
    }
    ViewPainter::ensure(view);
    view->setProperty("jovPattern", QString::fromStdString(imageName));
    view->update();
    return true;
}

bool View::setLayerContentsImage(QWidget* view, const std::string& imageName) {
    // An empty name removes the contents and returns true even when none was set; no painter is
    // needed for that.
    if (imageName.empty()) {
        view->setProperty("jovLayerContents", QVariant());
        view->update();
        return true;
    }
    if (!Image::hasImageNamed(imageName)) {
        return false;
    }
    ViewPainter::ensure(view);
    view->setProperty("jovLayerContents", QString::fromStdString(imageName));
    view->update();
    return true;
}

void View::setCornerRadius(QWidget* view, double radius) {
    ViewPainter::ensure(view);
    view->setProperty("jovCornerRadius", radius);
    // The mask is recomputed after the radius is stored, because updateMask reads the property.
    ViewPainter::updateMask(view);
    view->update();
}

double View::cornerRadius(const QWidget* view) {
    // Unset reads as 0.0, which means square corners.
    return view->property("jovCornerRadius").toDouble();
}

void View::setClipsToBounds(QWidget* view, bool clips) {
    ViewPainter::ensure(view);
    view->setProperty("jovClips", clips);
    ViewPainter::updateMask(view);
    view->update();
}

bool View::clipsToBounds(const QWidget* view) {
    // Unset reads as false.
    return view->property("jovClips").toBool();
}

void View::setTransform(QWidget* view, const QTransform& transform) {
    // An activity indicator gets the whole transform so it can draw scaled; every widget is also
    // moved by the translation below.
    if (auto* indicator = qobject_cast<ActivityIndicatorView*>(view)) {
        indicator->setTransform(transform);
    }
    // Translations move the view from where it stood untransformed.
    QVariant base = view->property("jovBasePos");
    // The first translated transform records the current position as the base, and later ones
    // reuse it, so translations do not add up. Example: at (10,20), translate(5,0) moves to
    // (15,20); then translate(-3,0) moves to (7,20), not (12,20); identity returns to (10,20).
    if (!base.isValid()) {
        base = view->pos();
    }
    const QPoint origin = base.toPoint();
    // A zero translation, such as a pure scale, also clears the base and restores the untranslated
    // position.
    if (transform.isIdentity() || translationOf(transform).isNull()) {
        view->setProperty("jovBasePos", QVariant());
        view->move(origin);
    } else {
        view->setProperty("jovBasePos", origin);
        view->move(origin + translationOf(transform));
    }
    // The full transform is stored even though only its translation moved the widget.
    view->setProperty("jovTransform", transform);
}

QTransform View::transform(const QWidget* view) {
    const QVariant value = view->property("jovTransform");
    return value.isValid() ? value.value<QTransform>() : QTransform();
}

void View::addSubview(QWidget* parent, QWidget* view) {
    // A widget is left hidden only if hide() was called on it explicitly; otherwise it is shown,
    // because a child added to a visible parent starts hidden.
    const bool explicitlyHidden = view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->isHidden();
    view->setParent(parent);
    if (!explicitlyHidden) {
        view->show();
    }
}

void View::setCenter(QWidget* view, QPointF center) {
    // Example: centre (50,40) with size 20x10 gives top-left (40,35).
    const QPoint topLeft(qRound(center.x() - view->width() / 2.0), qRound(center.y() - view->height() / 2.0));
    const QPoint translation = translationOf(transform(view));
    // While a translation is in effect, the base is moved too (topLeft minus translation), so
    // identity later returns to the new centre. Example: translation (5,0) and top-left (40,35)
    // give base (35,35).
    if (view->property("jovBasePos").isValid()) {
        view->setProperty("jovBasePos", topLeft - translation);
    }
    view->move(topLeft);
}

QPointF View::center(const QWidget* view) {
    // Geometry includes any applied translation, so this reports where the view currently stands.
    return QRectF(view->geometry()).center();
}

void View::shake(QWidget* view) {
    // Counted before the animations check, so a shake is counted even when it ends at once.
    view->setProperty("jovShakes", shakeCount(view) + 1);
    // A shake still running is stopped and deleted, so the new one starts again from -7 instead of
    // two animations moving the same view.
    if (auto* running = view->findChild<QVariantAnimation*>(QStringLiteral("jovShake"), Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
    }
    if (!g_animationsEnabled) {
        setTransform(view, QTransform());
        return;
    }
    // -7 at once; 0.07 s to +7 and back, twice (autoreverse); the layer then stands at its model value +7, from
    // which 0.05 s bring it back to identity. 0.33 s in all.
    auto* animation = new QVariantAnimation(view);
    animation->setObjectName(QStringLiteral("jovShake"));
    // 0.33 s in all, which becomes a duration of 330 ms.
    const double total = 0.07 * 4 + 0.05;
    animation->setDuration(static_cast<int>(total * 1000));
    animation->setStartValue(-7.0);
    // Keyframes are fractions of the total: 0.07 / 0.33 is about 0.212.
    animation->setKeyValueAt(0.07 / total, 7.0);
    animation->setKeyValueAt(0.14 / total, -7.0);
    animation->setKeyValueAt(0.21 / total, 7.0);
    animation->setKeyValueAt(0.28 / total, -7.0);
    // This key lies only 0.0001 s after the -7 key, so the value jumps straight to +7 and then
    // eases to 0.0 over the last 0.05 s.
    animation->setKeyValueAt(0.2801 / total, 7.0);
    animation->setEndValue(0.0);
    // Both handlers use the view as their context object, so they are disconnected if the view is
    // destroyed first.
    QObject::connect(animation, &QVariantAnimation::valueChanged, view, [view](const QVariant& value) {
        setTransform(view, QTransform::fromTranslate(value.toDouble(), 0.0));
    });
    // Ending at identity puts the view back exactly on its base position and clears the stored
    // base.
    QObject::connect(animation, &QVariantAnimation::finished, view, [view] { setTransform(view, QTransform()); });
    // Applied at once, so the view is already displaced before the first animation tick.
    setTransform(view, QTransform::fromTranslate(-7.0, 0.0));
    // The animation deletes itself when it stops, after which findChild finds no running shake.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int View::shakeCount(const QWidget* view) {
    // Unset reads as 0.
    return view->property("jovShakes").toInt();
}
