/*
 * Makes every live alert drop this delegate as it is destroyed.
 */
#include "AlertViewDelegate.h"

#include "AlertView.h"

AlertViewDelegate::~AlertViewDelegate() {
    AlertView::forgetDelegate(this);
}
