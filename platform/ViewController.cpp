#include "ViewController.h"

#include "FormRegistry.h"

#include <QCoreApplication>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

ViewController::ViewController(std::optional<std::string> nibName, std::optional<std::string> bundle)
    : m_nibName(std::move(nibName)) {
    (void)bundle; // every layout is compiled into the program; there is nothing to look up
}

namespace {
// Hides and detaches a view, then deletes it once control is back in the event loop: the controller may be
// going away inside a signal of one of the view's own widgets.
void discardView(QWidget* view) {
    if (view == nullptr) {
        return;
    }
    view->hide();
    view->setParent(nullptr);
    if (QCoreApplication::instance() != nullptr) {
        view->deleteLater();
    } else {
        delete view;
    }
}
} // namespace

ViewController::~ViewController() {
    discardView(m_view.data());
}

QWidget* ViewController::view() {
    if (m_view.isNull()) {
        loadView();
        if (m_view.isNull()) {
            setView(new QWidget);
        }
        viewDidLoad();
    }
    return m_view.data();
}

void ViewController::unloadView() {
    if (m_view.isNull()) {
        return;
    }
    discardView(m_view.data());
    m_view = nullptr;
    viewDidUnload();
}

std::string ViewController::nibName() const {
    if (m_nibName) {
        return *m_nibName;
    }
    // The most derived class's name, without namespaces: Foo's layout is Foo.ui.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    std::free(demangled);
    if (const auto colons = name.rfind("::"); colons != std::string::npos) {
        name = name.substr(colons + 2);
    }
    return name;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    (void)orientation;
    return true;
}

void ViewController::loadView() {
    auto* root = new QWidget;
    const std::string name = nibName();
    FormRegistry::setupForm(name, root);
    if (root->objectName().isEmpty()) {
        root->setObjectName(QString::fromStdString(name));
    }
    setView(root);
}

void ViewController::setView(QWidget* view) {
    if (m_view.data() == view) {
        return;
    }
    discardView(m_view.data());
    m_view = view;
}

void ViewController::beginAppearance(bool appearing, bool animated) {
    if (appearing) {
        view();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearance(bool appearing, bool animated) {
    m_onScreen = appearing;
    if (appearing) {
        viewDidAppear(animated);
    } else {
        viewDidDisappear(animated);
    }
}
