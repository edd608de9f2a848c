#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kRoleProperty = "jovAccessibleRole";

// A widget presented with the role it was given. It offers no action of its own (a display is not pressed);
// one that takes the keyboard's focus still offers the focus.
class RoleInterface : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                text = label->text();
            }
        }
        return text;
    }
    // A text is read whole: what it is drawn with (boxes, say) is no part of it.
    int childCount() const override { return role() == QAccessible::StaticText ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return role() == QAccessible::StaticText ? nullptr : QAccessibleWidget::child(index);
    }
    QStringList actionNames() const override {
        return widget()->focusPolicy() != Qt::NoFocus ? QStringList{setFocusAction()} : QStringList{};
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new RoleInterface(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}
} // namespace

void Accessibility::setRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    if (widget == nullptr) {
        return;
    }
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // An interface made before (a layout that names its widgets makes one as it sets the name) is dropped, so
    // that the next one asked for has the role.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget);
    if (known != nullptr && known->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
}

void Accessibility::announce(QWidget* widget) {
    if (widget == nullptr || !widget->isVisible() || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QAccessibleEvent shown(widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
