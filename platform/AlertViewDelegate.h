#pragma once

class AlertView;

// Told which button of an alert was tapped. The alert keeps a non-owning pointer; a delegate that is
// destroyed first is forgotten by every alert that names it, so a late tap never reaches a dead object.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate();
    // alertView:clickedButtonAtIndex: (the cancel button is index 0 when there is one, the others follow).
    // Runs after the alert has gone from the screen. Default: nothing.
    virtual void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
};
