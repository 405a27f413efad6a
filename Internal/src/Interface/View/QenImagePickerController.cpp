/*
 * Runs a camera screen where a live or frozen picture flows through a crop, a chosen filter and an
 * optional selective blur into a square preview; the finished photo goes to the delegate as JPEG
 * data. Controls are wired by name through outletNames, setOutlet and actionNamed, from either a
 * nib or buildLayoutInCode. The filter, blur and retake actions remove all targets and then call
 * prepareFilter, which links either the live path from stillCamera or the static path from
 * staticPicture. isStatic, hasBlur, selectedFilter and staticPictureOriginalOrientation decide
 * which path is built.
 */
#include "Interface/View/QenImagePickerController.h"

#include <algorithm>

#include "Interface/View/QenBlurOverlayView.h"
#include "Interface/View/QenGrayscaleContrastFilter.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/application.h"
#include "Platform/ui/label.h"
#include "Platform/ui/nib.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Platform/ui/screen.h"

using namespace platform;

namespace {

// A view filled with a picture repeated from its top-left corner (a pattern colour).
class PatternFillView : public View {
 public:
  // Takes no touches and resizes with its parent, so the pattern keeps covering the whole view.
  PatternFillView(const Rect& frame, std::shared_ptr<Image> image) : View(frame), image_(image) {
    setUserInteractionEnabled(false);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  }
  void drawRect(DrawingContext& ctx, const Rect& rect) override {
    // A null image draws nothing, which leaves the view clear.
    if (image_) ctx.fillRectWithPattern(bounds(), *image_);
  }

 private:
  std::shared_ptr<Image> image_;
};

// Lays a pattern of the named picture behind the view's subviews; a missing picture leaves the
// colour that is there.
void SetPatternBackground(const std::shared_ptr<View>& v, const std::string& imageName) {
  if (!v) return;
  auto image = Image::named(imageName);
  if (!image) {
    Log("Picture \"" + imageName + "\" missing");
    return;
  }
  // Earlier pattern views are removed first, so a second call replaces the pattern instead of
  // stacking another one.
  for (auto& sub : v->subviews())
    if (std::dynamic_pointer_cast<PatternFillView>(sub)) sub->removeFromSuperview();
  // Index 0 puts the pattern behind every existing subview.
  v->insertSubview(std::make_shared<PatternFillView>(v->bounds(), image), 0);
}

// Moves a rectangle vertically by dy and keeps its size; this is used to slide the preview and the
// filter strip.
Rect Offset(const Rect& r, double dy) { return {r.x(), r.y() + dy, r.width(), r.height()}; }

// An animation of `duration` that starts after `delay` seconds of the run loop.
void AnimateAfter(double delay, double duration, std::function<void()> animations,
                  std::function<void(bool)> completion) {
  // A zero or negative delay starts the animation at once, without a timer.
  if (delay <= 0) {
    View::animate(duration, animations, std::move(completion));
    return;
  }
  // The closure holds copies of both callbacks, so the caller's locals may be gone before the
  // delay passes.
  Timer::schedule(delay, false, [duration, animations, completion]() mutable {
    View::animate(duration, animations, std::move(completion));
  });
}

// The capture button's camera picture; the camera glyph stands in while the picture is missing.
void SetCameraIcon(Button& b) {
  // Clearing the title when the picture exists removes the "Done" that SetDone left. Without the
  // picture, a glyph in the icon font takes its place.
  auto icon = Image::named("camera-icon");
  b.setImage(icon);
  if (icon) {
    b.setTitle(std::nullopt);
  } else {
    b.titleLabel()->setFont(Font::iconFont(30));
    b.setTitle(IconGlyph("fa-camera"));
  }
}

// "Done" in place of the camera picture.
void SetDone(Button& b) {
  // Removing the image lets the title show; SetCameraIcon reverses this on retake.
  b.titleLabel()->setFont(Font::boldSystemFont(20));
  b.setTitle("Done");
  b.setImage(nullptr);
}

// Locks a weak outlet and returns null once the view is gone.
template <typename T>
std::shared_ptr<T> Get(const std::weak_ptr<T>& w) {
  return w.lock();
}

}  // namespace

// ---- making

QenImagePickerController::QenImagePickerController() : nibName_(kNibName) { sharedInit(); }

QenImagePickerController::QenImagePickerController(std::string nibName, std::string bundle)
    : nibName_(std::move(nibName)) {
  sharedInit();
}

// Sets full JPEG quality; both constructors share this set-up.
void QenImagePickerController::sharedInit() { outputJPEGQuality_ = 1.0; }

// Every source lets go of its targets before capture stops and the camera, filters and views are
// dropped.
QenImagePickerController::~QenImagePickerController() {
  removeAllTargets();
  if (stillCamera) stillCamera->stopCameraCapture();
  stillCamera.reset();
  cropFilter.reset();
  filter.reset();
  blurFilter.reset();
  staticPicture.reset();
  blurOverlayView.reset();
  focusView.reset();
}

// Valid only once the picker is already held by a shared_ptr.
std::shared_ptr<QenImagePickerController> QenImagePickerController::self() {
  return std::static_pointer_cast<QenImagePickerController>(shared_from_this());
}

// Actions and gestures capture this weak form, so they do not keep the picker alive.
std::weak_ptr<QenImagePickerController> QenImagePickerController::weakSelf() { return self(); }

// The preview pointer is read and written under imageViewMutex_; callers get a shared_ptr copy.
std::shared_ptr<FilterPreviewView> QenImagePickerController::imageView() const {
  std::lock_guard<std::mutex> lock(imageViewMutex_);
  return imageView_;
}

void QenImagePickerController::setImageView(std::shared_ptr<FilterPreviewView> v) {
  std::lock_guard<std::mutex> lock(imageViewMutex_);
  imageView_ = std::move(v);
}

// Both the platform picker and the still camera must report a camera; either one alone is not
// enough.
bool QenImagePickerController::deviceHasCamera() const {
  return ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera) &&
         StillCamera::deviceHasCamera();
}

// ---- outlets and actions

const std::vector<std::string>& QenImagePickerController::outletNames() {
  // The first eight names are the buttons, in the same order as the pointer table in setOutlet;
  // the last four are the other views.
  static const std::vector<std::string> names{"cameraToggleButton",
                                              "photoCaptureButton",
                                              "blurToggleButton",
                                              "flashToggleButton",
                                              "cancelButton",
                                              "retakeButton",
                                              "filtersToggleButton",
                                              "libraryToggleButton",
                                              "filterScrollView",
                                              "filtersBackgroundImageView",
                                              "photoBar",
                                              "topBar"};
  return names;
}

// filterClicked: is not listed here, but actionNamed still answers it for the buttons that
// loadFilters makes.
const std::vector<std::string>& QenImagePickerController::actionNames() {
  static const std::vector<std::string> names{
      "takePhoto:",   "retakePhoto:", "cancel:",     "switchToLibrary:",
      "switchCamera", "toggleFlash:", "toggleBlur:", "toggleFilters:"};
  return names;
}

bool QenImagePickerController::setOutlet(const std::string& name,
                                         const std::shared_ptr<View>& view) {
  auto button = std::dynamic_pointer_cast<Button>(view);
  // Must keep the order of the first eight outletNames, because the loop pairs them by index. For
  // example, "blurToggleButton" is index 2 and fills blurToggleButton.
  std::weak_ptr<Button>* buttons[] = {&cameraToggleButton,  &photoCaptureButton, &blurToggleButton,
                                      &flashToggleButton,   &cancelButton,       &retakeButton,
                                      &filtersToggleButton, &libraryToggleButton};
  for (std::size_t i = 0; i < 8; ++i)
    if (name == outletNames()[i]) {
      // A button name given a view that is not a Button is refused, and the outlet is left as it
      // was.
      if (!button) return false;
      *buttons[i] = button;
      return true;
    }
  if (name == "filterScrollView") {
    auto s = std::dynamic_pointer_cast<ScrollView>(view);
    if (!s) return false;
    filterScrollView = s;
    return true;
  }
  if (name == "filtersBackgroundImageView") {
    auto iv = std::dynamic_pointer_cast<ImageView>(view);
    if (!iv) return false;
    filtersBackgroundImageView = iv;
    return true;
  }
  // The two bars accept any non-null view.
  if (name == "photoBar" && view) {
    photoBar = view;
    return true;
  }
  if (name == "topBar" && view) {
    topBar = view;
    return true;
  }
  return false;
}

// Each action holds only a weak picker, so a control that outlives the picker calls nothing. An
// unknown selector gives a null action.
Control::Action QenImagePickerController::actionNamed(const std::string& selector) {
  auto w = weakSelf();
  auto bind = [w](auto fn) {
    return [w, fn](Control& sender) {
      if (auto s = w.lock()) fn(*s, sender);
    };
  };
  if (selector == "takePhoto:")
    return bind([](QenImagePickerController& s, Control& c) { s.takePhoto(&c); });
  if (selector == "retakePhoto:")
    return bind([](QenImagePickerController& s, Control& c) { s.retakePhoto(&c); });
  if (selector == "cancel:")
    return bind([](QenImagePickerController& s, Control& c) { s.cancel(&c); });
  if (selector == "switchToLibrary:")
    return bind([](QenImagePickerController& s, Control& c) { s.switchToLibrary(&c); });
  if (selector == "switchCamera")
    return bind([](QenImagePickerController& s, Control&) { s.switchCamera(); });
  // The flash, filter-toggle and filter actions need a Button. Any other control arrives as a null
  // pointer, which toggleFlash, toggleFilters and filterClicked all ignore.
  if (selector == "toggleFlash:")
    return bind(
        [](QenImagePickerController& s, Control& c) { s.toggleFlash(dynamic_cast<Button*>(&c)); });
  if (selector == "toggleBlur:")
    return bind([](QenImagePickerController& s, Control& c) { s.toggleBlur(&c); });
  if (selector == "toggleFilters:")
    return bind([](QenImagePickerController& s, Control& c) {
      s.toggleFilters(dynamic_cast<Button*>(&c));
    });
  if (selector == "filterClicked:")
    return bind([](QenImagePickerController& s, Control& c) {
      s.filterClicked(dynamic_cast<Button*>(&c));
    });
  return nullptr;
}

// ---- the view

void QenImagePickerController::loadView() {
  // A registered nib that yields a view wins. An empty result or a null first object is logged,
  // and the picker falls back to the code layout.
  if (Nib::has(nibName_)) {
    auto views = Nib::loadNibNamed(nibName_, this);
    if (!views.empty() && views.front()) {
      setView(views.front());
      return;
    }
    Log("Nib \"" + nibName_ + "\" gave no view; the picker lays itself out");
  }
  buildLayoutInCode();
}

// The layout the nib describes, for when no nib is registered: a top bar with cancel, flash and
// camera buttons; the 320-point square preview at y 78 (made in viewDidLoad); the filter strip
// and its background waiting under the photo bar, which holds the library, capture, retake,
// blur and filter buttons.
void QenImagePickerController::buildLayoutInCode() {
  Rect screen = Screen::bounds();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::white(0.12));
  auto bar = [&](const Rect& frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::white(0.08));
    return v;
  };
  auto iconButton = [&](const Rect& frame, const std::string& glyph, const std::string& id) {
    auto b = std::make_shared<Button>(frame);
    b->setTitle(IconGlyph(glyph));
    b->titleLabel()->setFont(Font::iconFont(22));
    b->setTitleColor(Color::white());
    b->setTitleColor(Color::rgb255(233, 58, 54), ControlStateSelected);
    b->setTitleColor(Color::white(0.45), ControlStateDisabled);
    b->setAccessibilityIdentifier(id);
    return b;
  };
  // connect goes through actionNamed, the same table the nib uses, so both layouts reach the same
  // methods.
  auto connect = [&](const std::shared_ptr<Button>& b, const std::string& selector) {
    b->addTarget(this, selector, actionNamed(selector), ControlEventTouchUpInside);
  };

  auto top = bar({0, 0, screen.width(), 44});
  auto cancel = iconButton({4, 0, 44, 44}, "fa-times", "cancelButton");
  auto flash = iconButton({screen.width() - 96, 0, 44, 44}, "fa-bolt", "flashToggleButton");
  auto cameraToggle =
      iconButton({screen.width() - 48, 0, 44, 44}, "fa-refresh", "cameraToggleButton");
  for (auto& b : {cancel, flash, cameraToggle}) top->addSubview(b);
  connect(cancel, "cancel:");
  connect(flash, "toggleFlash:");
  connect(cameraToggle, "switchCamera");

  // The photo bar sits 80 points above the bottom. The strip and its background start there,
  // hidden behind the bar, which is added after them, until showFilters slides them up.
  double barY = screen.height() - 80;
  auto strip = std::make_shared<ScrollView>(Rect{0, barY, screen.width(), 75});
  strip->setAccessibilityIdentifier("filterScrollView");
  strip->setHidden(true);
  auto stripBack = std::make_shared<ImageView>(Rect{0, barY, screen.width(), 78});
  stripBack->setBackgroundColor(Color::white(0.05));
  stripBack->setHidden(true);

  auto photo = bar({0, barY, screen.width(), 80});
  auto library = iconButton({8, 18, 44, 44}, "fa-picture-o", "libraryToggleButton");
  // Retake shares the library button's frame; takePhoto and retakePhoto swap which of the two is
  // hidden.
  auto retake = iconButton({8, 18, 44, 44}, "fa-undo", "retakeButton");
  retake->setHidden(true);
  auto capture = std::make_shared<Button>(Rect{screen.width() / 2 - 50, 12, 100, 56});
  SetCameraIcon(*capture);
  capture->setTitleColor(Color::white());
  capture->setTitleColor(Color::white(0.45), ControlStateDisabled);
  capture->setAccessibilityIdentifier("photoCaptureButton");
  auto blur = iconButton({screen.width() - 100, 18, 44, 44}, "fa-dot-circle-o", "blurToggleButton");
  auto filters = iconButton({screen.width() - 52, 18, 44, 44}, "fa-magic", "filtersToggleButton");
  for (auto& b : {library, retake, capture, blur, filters}) photo->addSubview(b);
  connect(library, "switchToLibrary:");
  connect(retake, "retakePhoto:");
  connect(capture, "takePhoto:");
  connect(blur, "toggleBlur:");
  connect(filters, "toggleFilters:");

  root->addSubview(top);
  root->addSubview(stripBack);
  root->addSubview(strip);
  root->addSubview(photo);
  setView(root);

  // The outlets are filled through setOutlet, so the code layout ends in the same state a nib
  // would leave.
  setOutlet("topBar", top);
  setOutlet("photoBar", photo);
  setOutlet("cancelButton", cancel);
  setOutlet("flashToggleButton", flash);
  setOutlet("cameraToggleButton", cameraToggle);
  setOutlet("libraryToggleButton", library);
  setOutlet("retakeButton", retake);
  setOutlet("photoCaptureButton", capture);
  setOutlet("blurToggleButton", blur);
  setOutlet("filtersToggleButton", filters);
  setOutlet("filterScrollView", strip);
  setOutlet("filtersBackgroundImageView", stripBack);
}

void QenImagePickerController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto root = view();
  SetPatternBackground(root, "micro_carbon");
  SetPatternBackground(Get(photoBar), "photo_bar");

  // The preview is fixed at 320 by 320, and the blur gesture code divides by 320 to get the
  // filter's unit coordinates.
  auto preview = std::make_shared<FilterPreviewView>(Rect{0, 78, 320, 320});
  preview->setBackgroundColor(Color::black());
  preview->setClipsToBounds(true);
  preview->setAccessibilityIdentifier("imageView");
  setImageView(preview);
  // The recognisers' targets capture a weak picker, so the preview does not keep the picker alive.
  auto w = weakSelf();
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->addTarget(this, "handlePan:", [w](GestureRecognizer& g) {
    if (auto s = w.lock()) s->handlePan(g);
  });
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, "handleTapToFocus:", [w](GestureRecognizer& g) {
    if (auto s = w.lock()) s->handleTapToFocus(g);
  });
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pinch->addTarget(this, "handlePinch:", [w](GestureRecognizer& g) {
    if (auto s = w.lock()) s->handlePinch(static_cast<PinchGestureRecognizer&>(g));
  });
  preview->addGestureRecognizer(pan);
  preview->addGestureRecognizer(tap);
  preview->addGestureRecognizer(pinch);
  // Below the bars, so that the moved preview slides under the top bar.
  if (auto top = Get(topBar); top && top->superview() == root)
    root->insertSubviewBelow(preview, top.get());
  else
    root->addSubview(preview);

  // With isNeedRect_, two white lines at y 100 and y 220 of the preview mark the area to use, and
  // a tip points down at the upper line.
  if (isNeedRect_) {
    auto line1 = std::make_shared<View>(Rect{0, 100, 320, 1});
    line1->setBackgroundColor(Color::white());
    line1->setAccessibilityIdentifier("guideLine");
    preview->addSubview(line1);
    auto tip = std::make_shared<PopTipView>(LocalizedString("UseInRect"));
    tip->setTextColor(Color::white());
    tip->setPreferredPointDirection(PopTipView::PointDirection::Down);
    tip->autoDismissAnimated(true, 5);
    tip->presentPointingAtView(line1, root, true);
    auto line2 = std::make_shared<View>(Rect{0, 220, 320, 1});
    line2->setBackgroundColor(Color::white());
    line2->setAccessibilityIdentifier("guideLine");
    preview->addSubview(line2);
    guideLines = {line1, line2};
    guideTip = tip;
  }

  if (auto top = Get(topBar)) SetPatternBackground(top, "photo_bar");
  if (auto b = Get(blurToggleButton)) b->setSelected(false);
  if (auto b = Get(filtersToggleButton)) b->setSelected(false);
  // Orientation 0 selects no rotation in prepareStaticFilter.
  staticPictureOriginalOrientation = 0;

  focusView = std::make_shared<ImageView>(Image::named("focus-crosshair"));
  // Without the crosshair picture, the view still gets a 64-point square so that it has a size
  // when centred on a tap.
  if (!focusView->image()) focusView->setFrame({0, 0, 64, 64});
  focusView->setAlpha(0);
  focusView->setUserInteractionEnabled(false);
  focusView->setAccessibilityIdentifier("focusView");
  root->addSubview(focusView);
  Rect pf = preview->frame();
  // The veil covers the preview in the preview's own coordinates and follows its size.
  blurOverlayView = std::make_shared<QenBlurOverlayView>(Rect{0, 0, pf.width(), pf.height()});
  blurOverlayView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  blurOverlayView->setAlpha(0);
  preview->addSubview(blurOverlayView);

  hasBlur = false;
  loadFilters();
  // The crop keeps the full width and the top three quarters of each camera frame, in unit
  // coordinates.
  cropFilter = std::make_shared<CropFilter>(Rect{0, 0, 1, 0.75});
  // The pass-through filter matches index 0 of MakeFilter, the strip button that starts selected.
  filter = std::make_shared<PassThroughFilter>();

  // The camera is made off the main thread; the block keeps the picker alive.
  auto keep = self();
  // setUpCamera does all its view and chain work back on the main thread.
  DispatchQueue::global(DispatchQueue::Priority::High).async([keep] { keep->setUpCamera(); });
}

void QenImagePickerController::viewWillAppear(bool animated) {
  Application::shared()->setStatusBarHidden(true, true);
  ViewController::viewWillAppear(animated);
}

void QenImagePickerController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // Without a camera, std::call_once opens the library only on the first appearance of this
  // picker.
  if (!deviceHasCamera())
    std::call_once(showLibraryOnceToken_, [this] { switchToLibrary(nullptr); });
}

void QenImagePickerController::viewWillDisappear(bool animated) {
  // Capture stops before the screen leaves, and the status bar returns after the base call.
  if (stillCamera) stillCamera->stopCameraCapture();
  ViewController::viewWillDisappear(animated);
  Application::shared()->setStatusBarHidden(false, false);
}

// ---- filters

void QenImagePickerController::loadFilters() {
  // Makes kFilterCount buttons 70 points apart, starting at x 10, each tagged with its index,
  // which filterClicked hands to MakeFilter. For example, button 3 sits at x 220 and shows
  // "4.jpg".
  auto strip = Get(filterScrollView);
  if (!strip) return;
  for (int i = 0; i < kFilterCount; ++i) {
    auto b = std::make_shared<Button>(Rect{10.0 + 70 * i, 5, 60, 60});
    b->setBackgroundImage(Image::named(std::to_string(i + 1) + ".jpg"));
    if (!b->backgroundImageForState(ControlStateNormal)) {
      // The filter's number stands in while its sample picture is missing.
      b->setBackgroundColor(Color::white(0.3));
      b->setTitle(std::to_string(i + 1));
      b->setTitleColor(Color::white());
    }
    b->layer().cornerRadius = 7;
    b->setClipsToBounds(true);  // the rounded mask
    b->layer().borderWidth = 1;
    b->layer().borderColor = Color::black();
    b->addTarget(this, "filterClicked:", actionNamed("filterClicked:"), ControlEventTouchUpInside);
    b->setTag(i);
    b->setTitle("*", ControlStateSelected);
    b->setTitleColor(Color::white(), ControlStateSelected);
    b->setAccessibilityIdentifier("filter-" + std::to_string(i));
    // Button 0 starts selected, matching the pass-through filter that viewDidLoad sets.
    if (i == 0) b->setSelected(true);
    strip->addSubview(b);
  }
  // With ten buttons, the last one ends at 10 + 70·9 + 60 = 700, inside this width of 710.
  strip->setContentSize({710, 75});
}

// Indexes 1 to 9 each name a filter; 0 and any other index pass the picture through unchanged.
std::shared_ptr<ImageFilter> QenImagePickerController::MakeFilter(int index) {
  switch (index) {
    case 1:
      return std::make_shared<ContrastFilter>(1.75);
    case 2:
      return ToneCurveFilter::fromACVNamed("crossprocess");
    case 3:
      return ToneCurveFilter::fromACVNamed("02");
    case 4:
      return std::make_shared<QenGrayscaleContrastFilter>();
    case 5:
      return ToneCurveFilter::fromACVNamed("17");
    case 6:
      return ToneCurveFilter::fromACVNamed("aqua");
    case 7:
      return ToneCurveFilter::fromACVNamed("yellow-red");
    case 8:
      return ToneCurveFilter::fromACVNamed("06");
    case 9:
      return ToneCurveFilter::fromACVNamed("purple-green");
    default:
      return std::make_shared<PassThroughFilter>();
  }
}

void QenImagePickerController::setFilter(int index) { filter = MakeFilter(index); }

// Leaves only the clicked strip button selected. Targets are removed before filter is replaced, so
// the old filter is out of the chain before prepareFilter links the new one. selectedFilter keeps
// the choice for retakePhoto.
void QenImagePickerController::filterClicked(Button* sender) {
  if (!sender) return;
  if (auto strip = Get(filterScrollView))
    for (auto& v : strip->subviews())
      if (auto b = std::dynamic_pointer_cast<Button>(v)) b->setSelected(false);
  sender->setSelected(true);
  removeAllTargets();
  selectedFilter = sender->tag();
  setFilter(sender->tag());
  prepareFilter();
}

// ---- the chain

void QenImagePickerController::setUpCamera() {
  // Runs on a background queue and creates the camera there. DispatchMainSync blocks this thread
  // while the main thread stores the camera, starts capture, enables flash only when the device
  // has a torch, and links the chain. A camera that fails to open is stored as null and logged.
  auto keep = self();
  if (deviceHasCamera()) {
    auto camera = StillCamera::create(CameraPosition::Back);
    if (camera) camera->setOutputImageOrientationPortrait();
    DispatchMainSync([keep, camera] {
      keep->stillCamera = camera;
      if (!camera) {
        Log("The camera could not be opened");
        return;
      }
      camera->startCameraCapture();
      auto device = camera->inputCamera();
      if (auto b = Get(keep->flashToggleButton)) b->setEnabled(device && device->hasTorch());
      keep->prepareFilter();
    });
  } else {
    // Without a camera, the capture, camera-toggle and flash buttons are hidden, and prepareFilter
    // takes the static path.
    DispatchMainSync([keep] {
      for (auto* w :
           {&keep->cameraToggleButton, &keep->photoCaptureButton, &keep->flashToggleButton})
        if (auto b = Get(*w)) b->setHidden(true);
      keep->prepareFilter();
    });
  }
}

void QenImagePickerController::prepareFilter() {
  // No camera forces the static path, even before any picture exists.
  if (!deviceHasCamera()) isStatic = true;
  if (isStatic)
    prepareStaticFilter();
  else
    prepareLiveFilter();
}

// Links the live chain: camera, crop, filter, then the blur only when hasBlur is set and the blur
// filter exists, then the preview. The filter is asked to keep its next frame for image capture.
void QenImagePickerController::prepareLiveFilter() {
  auto preview = imageView();
  if (stillCamera && cropFilter) stillCamera->addTarget(cropFilter);
  if (cropFilter && filter) cropFilter->addTarget(filter);
  if (filter) {
    if (hasBlur && blurFilter) {
      filter->addTarget(blurFilter);
      if (preview) blurFilter->addTarget(preview);
    } else if (preview) {
      filter->addTarget(preview);
    }
    filter->useNextFrameForImageCapture();
  }
}

// Links the static chain, which has no crop: picture, filter, optional blur, preview.
void QenImagePickerController::prepareStaticFilter() {
  auto preview = imageView();
  if (staticPicture && filter) staticPicture->addTarget(filter);
  if (filter) {
    if (hasBlur && blurFilter) {
      filter->addTarget(blurFilter);
      if (preview) blurFilter->addTarget(preview);
    } else if (preview) {
      filter->addTarget(preview);
    }
  }
  // The stored orientation picks the preview's rotation: 1 turns 180°, 2 left, 3 right, and
  // anything else none. processImage then pushes the picture through the chain once.
  ImageRotationMode rotation = ImageRotationMode::NoRotation;
  switch (staticPictureOriginalOrientation) {
    case 1:
      rotation = ImageRotationMode::Rotate180;
      break;
    case 2:
      rotation = ImageRotationMode::RotateLeft;
      break;
    case 3:
      rotation = ImageRotationMode::RotateRight;
      break;
    default:
      break;
  }
  if (preview) preview->setInputRotation(rotation, 0);
  if (staticPicture) staticPicture->processImage();
}

// Each member drops its links but stays in place, so prepareFilter can link the members again.
void QenImagePickerController::removeAllTargets() {
  if (stillCamera) stillCamera->removeAllTargets();
  if (staticPicture) staticPicture->removeAllTargets();
  if (cropFilter) cropFilter->removeAllTargets();
  if (filter) filter->removeAllTargets();
  if (blurFilter) blurFilter->removeAllTargets();
}

// ---- taking and retaking

void QenImagePickerController::takePhoto(const void* sender) {
  // Works in two stages. In the live stage, the current frame is frozen into staticPicture, retake
  // replaces the library, camera and flash buttons, and capture turns into Done. In the static
  // stage, the picture is run again, and the last stage's output is encoded as JPEG and handed to
  // the delegate under "data".
  auto capture = Get(photoCaptureButton);
  // Disabled during the step so a second tap cannot start another; every path re-enables it except
  // a completed hand-over.
  if (capture) capture->setEnabled(false);
  if (!isStatic) {
    // The crop's output is frozen before the chosen filter runs, and the static chain then applies
    // that filter to it.
    Frame frame = cropFilter ? cropFilter->currentFrame() : nullptr;
    if (!frame) {
      // No camera frame has arrived yet: nothing to freeze.
      if (capture) capture->setEnabled(true);
      return;
    }
    isStatic = true;
    if (stillCamera) stillCamera->stopCameraCapture();
    removeAllTargets();
    if (auto b = Get(retakeButton)) b->setHidden(false);
    for (auto* w : {&libraryToggleButton, &cameraToggleButton, &flashToggleButton})
      if (auto b = Get(*w)) b->setHidden(true);
    // The frame is taken as upright. Its reported orientation is stored for the preview's rotation
    // and for the output image.
    staticPicture = std::make_shared<PictureSource>(frame, ImageOrientation::Up);
    staticPictureOriginalOrientation = int(staticPicture->orientation());
    prepareFilter();
    if (capture) {
      SetDone(*capture);
      capture->setEnabled(true);
    }
    return;
  }
  // The blur is the last stage only when it is in the chain, as in prepareStaticFilter.
  std::shared_ptr<ImageOutput> last;
  if (hasBlur && blurFilter)
    last = blurFilter;
  else
    last = filter;
  if (staticPicture) staticPicture->processImage();
  // The orientation is clamped into 0..3 before the cast; for example, a stored 5 becomes 3.
  auto photo = last ? last->imageFromCurrentFramebuffer(
                          ImageOrientation(std::clamp(staticPictureOriginalOrientation, 0, 3)))
                    : nullptr;
  std::vector<std::uint8_t> jpeg;
  if (photo) jpeg = photo->jpegData(outputJPEGQuality_);
  if (jpeg.empty()) {
    // Nothing to hand over: the user may try again or cancel.
    Log("The photo could not be made into JPEG data");
    if (capture) capture->setEnabled(true);
    return;
  }
  // keep holds the picker alive while the delegate runs, in case the delegate lets go of it.
  auto keep = self();
  if (auto d = delegate_.lock())
    d->imagePickerController(*this, QenImagePickerInfo{{"data", jpeg}});
}

// Clears the frozen picture and rebuilds the live chain with a fresh filter for the remembered
// selectedFilter, so the choice survives a retake. Flash is re-enabled only when the device has a
// torch.
void QenImagePickerController::retakePhoto(const void* sender) {
  if (auto b = Get(retakeButton)) b->setHidden(true);
  for (auto* w : {&libraryToggleButton, &cameraToggleButton, &flashToggleButton})
    if (auto b = Get(*w)) b->setHidden(false);
  staticPicture.reset();
  staticPictureOriginalOrientation = 0;
  isStatic = false;
  removeAllTargets();
  if (stillCamera) stillCamera->startCameraCapture();
  if (auto b = Get(cameraToggleButton)) b->setEnabled(true);
  if (deviceHasCamera() && stillCamera) {
    auto device = stillCamera->inputCamera();
    if (device && device->hasTorch())
      if (auto b = Get(flashToggleButton)) b->setEnabled(true);
  }
  if (auto b = Get(photoCaptureButton)) SetCameraIcon(*b);
  // The strip is closed only when it is open, because hideFilters always slides it down by its
  // height.
  if (auto b = Get(filtersToggleButton); b && b->isSelected()) hideFilters();
  setFilter(selectedFilter);
  prepareFilter();
}

// keep holds the picker through the delegate call, which may dismiss it.
void QenImagePickerController::cancel(const void* sender) {
  auto keep = self();
  if (auto d = delegate_.lock()) d->imagePickerControllerDidCancel(*this);
}

// A live chain is stopped before the library opens; a static one is left linked, ready for a
// cancel.
void QenImagePickerController::switchToLibrary(const void* sender) {
  if (!isStatic) {
    if (stillCamera) stillCamera->stopCameraCapture();
    removeAllTargets();
  }
  auto picker = std::make_shared<ImagePickerController>();
  picker->setSourceType(ImagePickerController::SourceType::PhotoLibrary);
  // The picker acts as its library picker's delegate, so the result comes back to
  // didFinishPickingMedia or didCancel.
  picker->setPickerDelegate(std::static_pointer_cast<ImagePickerControllerDelegate>(self()));
  picker->setAllowsEditing(true);
  presentViewController(picker, true);
}

void QenImagePickerController::didFinishPickingMedia(ImagePickerController& picker,
                                                     const PickedMedia& media) {
  // The edited image is preferred over the original; with neither one, nothing changes here.
  auto image = media.editedImage ? media.editedImage : media.originalImage;
  if (!image) return;
  staticPicture = std::make_shared<PictureSource>(image, true, ImageOrientation::Up);
  staticPictureOriginalOrientation = int(staticPicture->orientation());
  isStatic = true;
  dismissViewController(true);
  if (auto b = Get(cameraToggleButton)) b->setEnabled(false);
  if (auto b = Get(flashToggleButton)) b->setEnabled(false);
  // The static chain is linked directly; when the library was opened from live capture, the
  // targets were already removed.
  prepareStaticFilter();
  if (auto b = Get(photoCaptureButton)) {
    b->setHidden(false);
    SetDone(*b);
    b->setEnabled(true);
  }
  // Opens the strip so a filter can be picked for the chosen picture.
  if (auto b = Get(filtersToggleButton); b && !b->isSelected()) showFilters();
}

void QenImagePickerController::didCancel(ImagePickerController& picker) {
  dismissViewController(true);
  // Cancelling from live capture restarts it through retakePhoto; a frozen picture stays as it is.
  if (!isStatic) retakePhoto(nullptr);
}

// The toggle is disabled during the rotation. Flash is enabled only when the new camera has both a
// flash and a torch.
void QenImagePickerController::switchCamera() {
  auto toggle = Get(cameraToggleButton);
  if (toggle) toggle->setEnabled(false);
  if (stillCamera) stillCamera->rotateCamera();
  if (toggle) toggle->setEnabled(true);
  if (deviceHasCamera() && stillCamera) {
    auto device = stillCamera->inputCamera();
    if (auto b = Get(flashToggleButton))
      b->setEnabled(device && device->hasFlash() && device->hasTorch());
  }
}

void QenImagePickerController::toggleFlash(Button* sender) {
  if (sender) sender->setSelected(!sender->isSelected());
}

// ---- the filter strip

void QenImagePickerController::showFilters() {
  // Slides the preview up 34 points, the strip up by its height, and the background up by its
  // height less 3, starting after 0.05 s and taking 0.1 s. In the code layout, the strip at barY
  // and its 78-point background both end at barY − 75. The toggle is re-enabled when the slide
  // ends.
  auto toggle = Get(filtersToggleButton);
  auto strip = Get(filterScrollView);
  auto back = Get(filtersBackgroundImageView);
  auto preview = imageView();
  if (toggle) {
    toggle->setSelected(true);
    toggle->setEnabled(false);
  }
  Rect previewTo = preview ? Offset(preview->frame(), -34) : Rect{};
  Rect stripTo = strip ? Offset(strip->frame(), -strip->frame().height()) : Rect{};
  Rect backTo = back ? Offset(back->frame(), -(back->frame().height() - 3)) : Rect{};
  // Unhidden before the slide so the movement shows; hideFilters hides them again only once its
  // slide has ended.
  if (strip) strip->setHidden(false);
  if (back) back->setHidden(false);
  std::weak_ptr<Button> wt = toggle;
  AnimateAfter(
      0.05, 0.1,
      [=] {
        if (preview) preview->setFrame(previewTo);
        if (strip) strip->setFrame(stripTo);
        if (back) back->setFrame(backTo);
      },
      [wt](bool) {
        if (auto t = wt.lock()) t->setEnabled(true);
      });
}

void QenImagePickerController::hideFilters() {
  auto toggle = Get(filtersToggleButton);
  auto strip = Get(filterScrollView);
  auto back = Get(filtersBackgroundImageView);
  auto preview = imageView();
  if (toggle) toggle->setSelected(false);
  Rect previewTo = preview ? Offset(preview->frame(), 34) : Rect{};
  Rect stripTo = strip ? Offset(strip->frame(), strip->frame().height()) : Rect{};
  Rect backTo = back ? Offset(back->frame(), back->frame().height() - 3) : Rect{};
  std::weak_ptr<Button> wt = toggle;
  std::weak_ptr<ScrollView> ws = strip;
  std::weak_ptr<ImageView> wb = back;
  AnimateAfter(
      0.05, 0.1,
      [=] {
        if (preview) preview->setFrame(previewTo);
        if (strip) strip->setFrame(stripTo);
        if (back) back->setFrame(backTo);
      },
      [wt, ws, wb](bool) {
        if (auto t = wt.lock()) t->setEnabled(true);
        if (auto s = ws.lock()) s->setHidden(true);
        if (auto b = wb.lock()) b->setHidden(true);
      });
}

// The button stays disabled until the animation's completion re-enables it, so taps cannot stack
// slides.
void QenImagePickerController::toggleFilters(Button* sender) {
  if (!sender) return;
  sender->setEnabled(false);
  if (sender->isSelected())
    hideFilters();
  else
    showFilters();
}

// ---- blur and focus

void QenImagePickerController::toggleBlur(const void* sender) {
  // Removes all targets, flips hasBlur and relinks through prepareFilter. On first use, the blur
  // gets a circle of radius 0.25 at the centre and a 2-pixel blur. The veil's hole is placed at
  // that centre in the veil's own points (for example (160, 160) on a 320-point veil), and the
  // veil flashes once.
  auto button = Get(blurToggleButton);
  if (button) button->setEnabled(false);
  removeAllTargets();
  if (hasBlur) {
    hasBlur = false;
    showBlurOverlay(false);
    if (button) button->setSelected(false);
  } else {
    if (!blurFilter) {
      blurFilter = std::make_shared<SelectiveBlurFilter>();
      blurFilter->setExcludeCircleRadius(0.25);
      blurFilter->setExcludeCirclePoint({0.5, 0.5});
      blurFilter->setBlurRadiusInPixels(2);
      blurFilter->setAspectRatio(1.0);
    }
    hasBlur = true;
    if (blurOverlayView) {
      Rect f = blurOverlayView->frame();
      Point c = blurFilter->excludeCirclePoint();
      blurOverlayView->setCircleCenter({f.width() * c.x, f.height() * c.y});
    }
    if (button) button->setSelected(true);
    flashBlurOverlay();
  }
  prepareFilter();
  if (button) button->setEnabled(true);
}

// Showing fades the veil to 0.6 over 0.2 s; hiding waits 0.2 s, then fades it out over 0.35 s.
void QenImagePickerController::showBlurOverlay(bool show) {
  std::weak_ptr<View> w = blurOverlayView;
  if (show)
    AnimateAfter(
        0, 0.2,
        [w] {
          if (auto v = w.lock()) v->setAlpha(0.6);
        },
        [](bool) {});
  else
    AnimateAfter(
        0.2, 0.35,
        [w] {
          if (auto v = w.lock()) v->setAlpha(0);
        },
        [](bool) {});
}

// Fades the veil in and, once that ends, out again, to show where the sharp circle lies.
void QenImagePickerController::flashBlurOverlay() {
  std::weak_ptr<View> w = blurOverlayView;
  AnimateAfter(
      0, 0.2,
      [w] {
        if (auto v = w.lock()) v->setAlpha(0.6);
      },
      [w](bool) {
        AnimateAfter(
            0.2, 0.35,
            [w] {
              if (auto v = w.lock()) v->setAlpha(0);
            },
            [](bool) {});
      });
}

// The steps a pan and a pinch share: the veil and a sharp picture while the finger moves the
// circle, the blur back when it lifts. `resize` runs while the gesture changes the circle.
void QenImagePickerController::moveBlurCircle(GestureRecognizer& g,
                                              const std::function<void()>& resize) {
  // Does nothing without an active blur. While the finger moves, the blur radius is 0, so the
  // whole picture is sharp and the veil marks the circle; when the gesture ends, the 2-pixel blur
  // returns. A static picture is run again at the start and at the end.
  if (!hasBlur || !blurFilter) return;
  auto preview = imageView();
  Point p = g.locationInView(preview.get());
  auto state = g.state();
  if (state == GestureRecognizer::State::Began) {
    showBlurOverlay(true);
    blurFilter->setBlurRadiusInPixels(0);
    if (isStatic && staticPicture) staticPicture->processImage();
  }
  if (state == GestureRecognizer::State::Began || state == GestureRecognizer::State::Changed) {
    blurFilter->setBlurRadiusInPixels(0);
    if (blurOverlayView) blurOverlayView->setCircleCenter(p);
    // Divides by the fixed 320-point preview; for example, a touch at (80, 240) puts the circle at
    // (0.25, 0.75).
    blurFilter->setExcludeCirclePoint({p.x / 320.0, p.y / 320.0});
    if (resize) resize();
  }
  if (state == GestureRecognizer::State::Ended) {
    blurFilter->setBlurRadiusInPixels(2);
    showBlurOverlay(false);
    if (isStatic && staticPicture) staticPicture->processImage();
  }
}

void QenImagePickerController::handlePan(GestureRecognizer& g) { moveBlurCircle(g, nullptr); }

void QenImagePickerController::handlePinch(PinchGestureRecognizer& g) {
  // Applies the pinch's scale to the current radius, then resets the scale to 1, so each change
  // counts only the step since the last one. The result is clamped to 0.15..0.6; for example,
  // scale 1.2 on 0.25 gives 0.3, which is a 96-point veil radius.
  moveBlurCircle(g, [this, &g] {
    double r = std::clamp(g.scale() * blurFilter->excludeCircleRadius(), 0.15, 0.6);
    if (blurOverlayView) blurOverlayView->setRadius(r * 320);
    blurFilter->setExcludeCircleRadius(r);
    g.setScale(1.0);
  });
}

void QenImagePickerController::handleTapToFocus(GestureRecognizer& g) {
  // Only a completed tap during live capture sets the focus.
  if (isStatic || g.state() != GestureRecognizer::State::Ended) return;
  auto preview = imageView();
  if (!preview || !stillCamera) return;
  Point p = g.locationInView(preview.get());
  double w = preview->frame().width(), h = preview->frame().height();
  // Mirrors x for the front camera before the conversion.
  if (stillCamera->cameraPosition() == CameraPosition::Front) p.x = w - p.x;
  auto device = stillCamera->inputCamera();
  if (!device || !device->isFocusPointOfInterestSupported() ||
      !device->isFocusModeSupported(CaptureDevice::FocusMode::AutoFocus))
    return;
  std::string error;
  // A failed lock is logged and leaves the device unchanged.
  if (!device->lockForConfiguration(&error)) {
    Log("ERROR = " + error);
    return;
  }
  // Rotates the portrait preview point into the device's 0..1 space: x comes from the touch's y,
  // and y from the inverted x. For example, (80, 160) in a 320 square gives (0.5, 0.75).
  Point point{p.y / h, 1 - p.x / w};
  device->setFocusPointOfInterest(point);
  device->setFocusMode(CaptureDevice::FocusMode::AutoFocus);
  // Exposure follows the same point only where the device supports it; focus is set in every case.
  if (device->isExposurePointOfInterestSupported() &&
      device->isExposureModeSupported(CaptureDevice::ExposureMode::ContinuousAutoExposure)) {
    device->setExposurePointOfInterest(point);
    device->setExposureMode(CaptureDevice::ExposureMode::ContinuousAutoExposure);
  }
  // Centres the crosshair on the tap in the root view's coordinates, shows it fully, then fades it
  // out after 0.5 s over 0.5 s.
  if (focusView) {
    focusView->setCenter(g.locationInView(view().get()));
    focusView->setAlpha(1);
    std::weak_ptr<View> fv = focusView;
    AnimateAfter(
        0.5, 0.5,
        [fv] {
          if (auto v = fv.lock()) v->setAlpha(0);
        },
        [](bool) {});
  }
  // Every early return above comes before the lock, so each path that locked the device reaches
  // this unlock.
  device->unlockForConfiguration();
}
