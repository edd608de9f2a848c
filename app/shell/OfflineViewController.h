#pragma once

#include "VeltoViewController.h"

#include <QPointer>

#include <optional>
#include <string>

class ActivityIndicatorView;
class QLabel;

// The screen shown instead of the login screen while the client cannot work: waiting for the voting network
// (a spinner) or having given up (the caution picture). It offers no action; the application controller
// replaces it. Built plainly, without a session: VeltoViewController::init<OfflineViewController>().
class OfflineViewController : public VeltoViewController {
public:
    explicit OfflineViewController(const Construction& construction) : VeltoViewController(construction) {}

    // The pattern background and the hidden back button.
    void setupController() override;
    void viewDidLoad() override;
    // Title, message, and the spinner or the caution picture, from the properties as they are now.
    void viewWillAppear(bool animated) override;
    // A screen reader reads the message out as the screen comes into view (nothing else there takes the focus).
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    const std::optional<std::string>& errorTitle() const { return m_errorTitle; }
    void setErrorTitle(const std::optional<std::string>& errorTitle) { m_errorTitle = errorTitle; }
    const std::optional<std::string>& errorString() const { return m_errorString; }
    void setErrorString(const std::optional<std::string>& errorString) { m_errorString = errorString; }
    bool spinnerNeeded() const { return m_spinnerNeeded; }
    void setSpinnerNeeded(bool spinnerNeeded) { m_spinnerNeeded = spinnerNeeded; }

    // Outlets from the layout (null while the view is not loaded).
    QLabel* Label_Error() const;
    QLabel* Image_Caution() const;
    // The spinner added the last time the screen came into view with spinnerNeeded, or null.
    ActivityIndicatorView* spinner() const;

    // The picture tiled behind the screen.
    static constexpr const char* backgroundImageName = "VotingBackground320x480Faded.png";

    // Where the spinner's centre goes, in the view's coordinates.
    static constexpr double spinnerCenterX = 160.0;
    static constexpr double spinnerCenterY = 120.0;
    static constexpr double spinnerScale = 2.0;

private:
    void addSpinner();

    std::optional<std::string> m_errorTitle;
    std::optional<std::string> m_errorString;
    bool m_spinnerNeeded = false;
    // Widgets of the view; the view owns them.
    QPointer<QLabel> m_labelError;
    QPointer<QLabel> m_imageCaution;
    QPointer<ActivityIndicatorView> m_spinner;
};
