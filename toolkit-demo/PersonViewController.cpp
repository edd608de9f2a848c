/*
 * Drives the detail screen. showPerson always stores the name, but writes it into the personName
 * label only once the view is loaded. viewDidLoad replays the stored name, so a name chosen before
 * loading still appears.
 */
#include "PersonViewController.h"

#include "FormRegistry.h"
#include "ui_PersonViewController.h"

#include <QLabel>

JOV_REGISTER_FORM(PersonViewController);

void PersonViewController::setupController() {
    VeltoViewController::setupController();
    setTitle("Register");
}

void PersonViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    showPerson(m_name);
}

void PersonViewController::showPerson(const std::optional<std::string>& name) {
    m_name = name;
    if (!isViewLoaded()) {
        return;
    }
    if (auto* label = outlet<QLabel>("personName")) {
        label->setText(name ? QString::fromStdString(*name) : QStringLiteral("Choose a name in the directory"));
    }
}
