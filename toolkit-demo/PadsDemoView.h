#pragma once

#include "VeltoPinPadDelegate.h"

#include <QWidget>

#include <string>

class QLabel;
class Velto4DigitPinPad;
class VeltoVariablePinPad;

// Both PIN pads side by side on a dark ground. The 4-digit pad takes "1234", the variable pad "2468"; what
// happened last is told below them.
class PadsDemoView : public QWidget {
public:
    explicit PadsDemoView(QWidget* parent = nullptr);

    Velto4DigitPinPad* fourDigitPad() const { return m_fourDigitPad; }
    VeltoVariablePinPad* variablePad() const { return m_variablePad; }

private:
    // Accepts one code and says so on the status line.
    class CodeChecker : public VeltoPinPadDelegate {
    public:
        CodeChecker(std::string code, std::string padName, QLabel*& status);
        bool shouldValidatePIN() override { return true; }
        bool isPinValid(const std::string& pin) override;
        void validPinSubmitted() override;

    private:
        std::string m_code;
        std::string m_padName;
        QLabel*& m_status;
    };

    QLabel* m_status = nullptr;
    CodeChecker m_fourDigitChecker;
    CodeChecker m_variableChecker;
    Velto4DigitPinPad* m_fourDigitPad = nullptr;
    VeltoVariablePinPad* m_variablePad = nullptr;
};
