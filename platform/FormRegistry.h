#pragma once

#include <QWidget>

#include <functional>
#include <string>

// Interface files (.ui, compiled in by AUTOUIC as Ui::<Name>) by name, so that a view controller finds its
// layout by its class name. A screen's .cpp includes "ui_<Name>.h" and registers the form with
// JOV_REGISTER_FORM(<Name>); the form is never read at run time, so a missing file is a build error.
class FormRegistry {
public:
    using SetupFunction = std::function<void(QWidget* root)>;
    static bool registerForm(const std::string& name, SetupFunction setup);
    // Builds the form's widgets into `root`; false (root untouched) when no form has that name.
    static bool setupForm(const std::string& name, QWidget* root);
    static bool hasForm(const std::string& name);
};

#define JOV_REGISTER_FORM(Name)                                                                                        \
    [[maybe_unused]] static const bool jovFormRegistered_##Name =                                                      \
        FormRegistry::registerForm(#Name, [](QWidget* root) {                                                          \
            Ui::Name form;                                                                                             \
            form.setupUi(root);                                                                                        \
        })
