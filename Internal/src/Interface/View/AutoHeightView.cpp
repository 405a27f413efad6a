/*
 * Hands each layout pass of this view to UIMargeChildView::GatherHeight.
 */
#include "Interface/View/AutoHeightView.h"

#include "Interface/View/UIMargeChildView.h"

void AutoHeightView::layoutSubviews() { UIMargeChildView::GatherHeight(*this); }
