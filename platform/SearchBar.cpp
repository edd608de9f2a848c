#include "SearchBar.h"

#include "SearchBarDelegate.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "SearchBar { background-color: #C9CED6; }"
        "QLineEdit { background: #FFFFFF; color: #000000; border: 1px solid #9AA0A8; border-radius: 6px;"
        " padding: 2px 6px; font-size: 15px; }"
        "QPushButton { background: transparent; color: #0A4F8C; border: none; font-size: 15px; padding: 0 4px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setClearButtonEnabled(true);
    // The keyboard comes with a tap into the field, never by itself when the window comes to the front.
    m_field->setFocusPolicy(Qt::ClickFocus);
    m_searchButton = new QPushButton(QStringLiteral("Search"), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // The buttons never take the keyboard from the field: tapping them leaves editing to the delegate.
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->hide();
    layout->addWidget(m_field, 1);
    layout->addWidget(m_searchButton);
    layout->addWidget(m_cancelButton);
    m_field->installEventFilter(this);

    QObject::connect(m_searchButton, &QPushButton::clicked, this, [this] {
        if (m_delegate != nullptr) {
            m_delegate->searchBarSearchButtonClicked(*this);
        }
    });
    QObject::connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_delegate != nullptr) {
            m_delegate->searchBarSearchButtonClicked(*this);
        }
    });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_delegate != nullptr) {
            m_delegate->searchBarCancelButtonClicked(*this);
        }
    });
}

SearchBar::~SearchBar() {
    // No reports while the widgets are being taken down.
    m_delegate = nullptr;
    if (m_field) {
        m_field->removeEventFilter(this);
    }
}

std::string SearchBar::text() const {
    return m_field->text().toStdString();
}

void SearchBar::setText(const std::optional<std::string>& text) {
    m_field->setText(QString::fromStdString(text.value_or("")));
}

std::optional<std::string> SearchBar::placeholder() const {
    const QString text = m_field->placeholderText();
    return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
}

void SearchBar::setPlaceholder(const std::optional<std::string>& placeholder) {
    m_field->setPlaceholderText(QString::fromStdString(placeholder.value_or("")));
}

bool SearchBar::showsCancelButton() const {
    return !m_cancelButton->isHidden();
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    (void)animated;
    m_cancelButton->setVisible(shows);
}

bool SearchBar::becomeFirstResponder() {
    m_field->setFocus(Qt::OtherFocusReason);
    beginEditing(); // also when the window is not active, where focus arrives only later
    return m_editing;
}

bool SearchBar::resignFirstResponder() {
    endEditing();
    return true;
}

void SearchBar::beginEditing() {
    if (m_editing) {
        return;
    }
    m_editing = true;
    if (m_delegate != nullptr) {
        m_delegate->searchBarTextDidBeginEditing(*this);
    }
}

void SearchBar::endEditing() {
    if (!m_editing) {
        return;
    }
    // Recorded first, so that the focus loss below (and a delegate that resigns again) reports nothing more.
    m_editing = false;
    if (m_field->hasFocus()) {
        m_field->clearFocus();
    }
    if (m_delegate != nullptr) {
        m_delegate->searchBarTextDidEndEditing(*this);
    }
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            beginEditing();
        } else if (event->type() == QEvent::FocusOut) {
            // Another window coming to the front leaves the field its keyboard; focus moving within ours does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                endEditing();
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            beginEditing(); // a tap into the field, even before its window is active
        }
    }
    return QWidget::eventFilter(watched, event);
}
