/*
 * Turns the latest measurement result into a decorated picture for a Qt Quick item. Setters store
 * the image and options under `input_lock_` and announce changes; image, draw option, viewport and
 * item size changes request a new preparation. That takes a snapshot of the inputs, cuts and
 * scales the visible part, converts the result's coordinates to drawn pixels and lets the
 * decorator draw into the back buffer. The buffers are then flipped under `display_lock_`, which
 * painting and capturing also take, while `viewport_lock_` guards the prepared size used for mouse
 * positions.
 */
#include "beam_image_viewer.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "centred_frame.h"
#include "data_index.h"

namespace zandel_sdk {

namespace {

// Maps a picture position to the drawn buffer by subtracting the origin and then scaling: with
// origin 100 and scale 2, x = 130 lands at 60.
cv::Point2d __Drawn(const cv::Point2d &p, const DrawGeometry &g) {
  return cv::Point2d(static_cast<float>((p.x - g.origin_x) * g.scale_x),
                     static_cast<float>((p.y - g.origin_y) * g.scale_y));
}

// lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast would
// cut both towards zero.
int __Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

QmltypeBeamImageViewer::QmltypeBeamImageViewer(QQuickItem *parent)
    : AsyncDrawer(parent), decorator_([](const std::string &text) { qDebug().noquote() << text.c_str(); }) {
  SetPreparation([this] { QmltypeBeamImageViewer::Prepare(); });
  const auto request = [this] { RequestUpdate(QRect()); };
  // Queued, so the request runs from the event loop of this item's thread even when a setter is
  // called on another one; RequestPrepare belongs on the GUI thread.
  connect(this, &QmltypeBeamImageViewer::drawOptionChanged, this, request, Qt::QueuedConnection);
  connect(this, &QmltypeBeamImageViewer::inputImageChanged, this, request, Qt::QueuedConnection);
  connect(this, &QmltypeFlickablePaintedItem::viewportChanged, this, request, Qt::QueuedConnection);
  connect(this, &QQuickItem::widthChanged, this, request);
  connect(this, &QQuickItem::heightChanged, this, request);
  FitViewportToImage(true);
}

QmltypeBeamImageViewer::~QmltypeBeamImageViewer() { StopPreparing(); }

float QmltypeBeamImageViewer::GetMousePosX() const {
  const float x = QmltypeFlickablePaintedItem::GetMousePosX();
  std::lock_guard<std::mutex> lock(viewport_lock_);
  // Moves the origin to the middle of the prepared picture: with 640 columns, a base value of 400
  // gives 80.
  return static_cast<float>(x - prepared_columns_ * 0.5);
}

float QmltypeBeamImageViewer::GetMousePosY() const {
  const float y = QmltypeFlickablePaintedItem::GetMousePosY();
  std::lock_guard<std::mutex> lock(viewport_lock_);
  // The operands are swapped compared with x, so values grow upwards: with 480 rows, a base value
  // of 100 gives 140.
  return static_cast<float>(prepared_rows_ * 0.5 - y);
}

void QmltypeBeamImageViewer::SetImage(std::shared_ptr<MetaImage> image) {
  // A null, empty or invalid result is ignored, and the previous one stays current.
  if (!image || image->image.empty() || !image->valid) return;
  if (SetImageSize(image->image.cols, image->image.rows)) emit inputImageSizeChanged();
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    // Only the pointer changes hands. A preparation reads the pixels without this lock, so the
    // producer must not modify the result after passing it in.
    current_ = std::move(image);
  }
  emit inputImageChanged();
}

std::shared_ptr<MetaImage> QmltypeBeamImageViewer::GetImage() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return current_;
}

// Compares and writes one option, chosen by member pointer, in a single locked step. It returns
// true only for a real change, so the setters stay silent when a value is repeated, and they emit
// after the lock is released.
template <typename T>
bool QmltypeBeamImageViewer::__Store(T Options::*member, const T &value) {
  std::lock_guard<std::mutex> lock(input_lock_);
  if (options_.*member == value) return false;
  options_.*member = value;
  return true;
}

// Each generated getter returns a copy made under the lock, so it never sees a half-written
// option.
#define ORVANTA_OPTION_GETTER(Type, Name, member)  \
  Type QmltypeBeamImageViewer::Name() const {      \
    std::lock_guard<std::mutex> lock(input_lock_); \
    return options_.member;                        \
  }
ORVANTA_OPTION_GETTER(bool, GetDrawCentroid, draw_centroid)
ORVANTA_OPTION_GETTER(bool, GetDrawIp, draw_target)
ORVANTA_OPTION_GETTER(bool, GetDrawDistribution, draw_profiles)
ORVANTA_OPTION_GETTER(bool, GetDrawPxUnit, draw_rulers)
ORVANTA_OPTION_GETTER(bool, GetDrawDiameter, draw_diameter)
ORVANTA_OPTION_GETTER(bool, GetHighlightIntensityLimits, highlight)
ORVANTA_OPTION_GETTER(int, GetColormap, colormap)
ORVANTA_OPTION_GETTER(double, GetPixelScale, pixel_scale)
ORVANTA_OPTION_GETTER(int, GetDiameterType, diameter_type)
#undef ORVANTA_OPTION_GETTER

void QmltypeBeamImageViewer::SetDrawCentroid(bool on) {
  if (__Store(&Options::draw_centroid, on)) emit drawOptionChanged();
}
void QmltypeBeamImageViewer::SetDrawIp(bool on) {
  if (__Store(&Options::draw_target, on)) emit drawOptionChanged();
}
void QmltypeBeamImageViewer::SetDrawDistribution(bool on) {
  if (__Store(&Options::draw_profiles, on)) emit drawOptionChanged();
}
void QmltypeBeamImageViewer::SetDrawPxUnit(bool on) {
  if (__Store(&Options::draw_rulers, on)) emit drawOptionChanged();
}
void QmltypeBeamImageViewer::SetDrawDiameter(bool on) {
  if (__Store(&Options::draw_diameter, on)) emit drawOptionChanged();
}
void QmltypeBeamImageViewer::SetHighlightIntensityLimits(bool on) {
  if (__Store(&Options::highlight, on)) emit highlightIntensityLimitsChanged();
}
void QmltypeBeamImageViewer::SetColormap(int colormap) {
  if (__Store(&Options::colormap, colormap)) emit drawOptionChanged();
}
void QmltypeBeamImageViewer::SetPixelScale(double scale) {
  if (__Store(&Options::pixel_scale, scale)) emit pixelScaleChanged(scale);
}
void QmltypeBeamImageViewer::SetDiameterType(int type) {
  if (__Store(&Options::diameter_type, type)) emit drawOptionChanged();
}

QString QmltypeBeamImageViewer::GetUnitString() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return QString::fromStdString(options_.unit);
}

void QmltypeBeamImageViewer::SetUnitString(const QString &unit) {
  if (__Store(&Options::unit, unit.toStdString())) emit unitStringChanged();
}

void QmltypeBeamImageViewer::Prepare() {
  // The flip is the last step of the preparation, so an exception leaves the last complete picture
  // on display.
  try {
    __Prepare();
  } catch (const cv::Exception &e) {
    qDebug().noquote() << "QmltypeBeamImageViewer::Prepare exception:" << e.what();
  } catch (const std::exception &e) {
    qDebug().noquote() << "QmltypeBeamImageViewer::Prepare exception:" << e.what();
  }
}

void QmltypeBeamImageViewer::__Prepare() {
  std::shared_ptr<MetaImage> result;
  Options o;
  {
    // Image and options are taken together, so setters can go on while this run draws one
    // consistent set. The shared pointer keeps the picture alive after a newer one replaces it.
    std::lock_guard<std::mutex> lock(input_lock_);
    result = current_;
    o = options_;
  }
  if (!result || result->image.empty() || !result->valid) return;
  const cv::Mat &picture = result->image;

  ViewportRect v;
  const DrawGeometry g = ClampAndUpdateGeometry(&v);
  if (!g.valid) return;
  // Cut against the picture this prepare holds: `imageWidth` may already
  // describe the next result of another size.
  const cv::Rect cut = cv::Rect(v.x, v.y, v.width, v.height) & cv::Rect(0, 0, picture.cols, picture.rows);
  // The & above yields the overlap: a viewport 300 wide from column 500 of a 640-column picture is
  // cut to 140 columns. Without any overlap the area is 0 and the shown picture stays.
  if (cut.area() <= 0) return;

  // `front_` is 0 or 1, so this picks the other buffer. It is read without `display_lock_` because
  // it changes only at the end of a preparation, and these run one at a time.
  const int back = 1 - front_;
  // picture(cut) is a view on the shared pixels; the scaled copy goes to a separate buffer, so
  // other holders of the result see no change.
  cv::resize(picture(cut), source_buffers_[back], cv::Size(g.target_width, g.target_height), 0, 0,
             cv::INTER_LINEAR);
  // The decorator takes a single scale, so the two axes are averaged: 2.0 and 2.1 give 2.05.
  const float s = (g.scale_x + g.scale_y) / 2;
  const int w = picture.cols;
  const int h = picture.rows;
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    // The mouse getters centre on this size, that of the picture being prepared, and not on that
    // of a newer result still waiting.
    prepared_columns_ = w;
    prepared_rows_ = h;
  }

  // Copied because the padding must not alter the shared result. Short data is filled with zeros,
  // which keeps the indexed reads below in range; a missing value reads as 0.
  std::vector<double> data = result->data;
  if (data.size() < static_cast<size_t>(kDataCount)) data.resize(kDataCount, 0.0);
  const cv::Point2d target =
      __Drawn(FromCentredFrame(data[INDEX_TARGET_POSITION_X], data[INDEX_TARGET_POSITION_Y], w, h), g);
  // The centroid and the axes are always drawn coordinates: the ellipse is
  // centred on them whether or not the centroid marks are shown.
  const cv::Point2d centroid =
      __Drawn(FromCentredFrame(data[INDEX_CENTROID_X], data[INDEX_CENTROID_Y], w, h), g);
  // The middle is already a picture position, 320 for 640 columns, so it needs no
  // FromCentredFrame.
  const cv::Point2d centre = __Drawn(cv::Point2d(w * 0.5, h * 0.5), g);
  const auto convert = [&](const std::vector<cv::Point2d> &axis) {
    std::vector<cv::Point2d> points;
    points.reserve(axis.size());
    for (const cv::Point2d &p : axis) points.push_back(__Drawn(FromCentredFrame(p.x, p.y, w, h), g));
    return points;
  };
  const std::vector<cv::Point2d> major = convert(result->majorAxis);
  const std::vector<cv::Point2d> minor = convert(result->minorAxis);
  // A box of size zero at the centroid is passed on when the diameter is off, since the decorator
  // call takes a box either way.
  cv::RotatedRect box(cv::Point2f(centroid), cv::Size2f(0, 0), 0);
  if (o.draw_diameter) {
    box = DiameterBox(cv::Point2f(centroid), major, minor, data, o.diameter_type, g.scale_x, g.scale_y);
  }

  const std::vector<double> &vertical = result->verticalProfile;
  const std::vector<double> &horizontal = result->horizontalProfile;
  // Both profiles must reach the end of the cut, or the pointers below would run past their data:
  // a cut of 200 rows from row 100 needs 300 vertical values. If either is too short, all four
  // pointers are null and no profile is drawn.
  const bool profiles = vertical.size() >= static_cast<size_t>(cut.y + cut.height) &&
                        horizontal.size() >= static_cast<size_t>(cut.x + cut.width);
  // Offset by the cut, so the first value belongs to the first visible row. The ranges hold one
  // value per picture row or column, not per drawn pixel.
  const double *v_begin = profiles ? vertical.data() + cut.y : nullptr;
  const double *v_end = profiles ? v_begin + cut.height : nullptr;
  const double *h_begin = profiles ? horizontal.data() + cut.x : nullptr;
  const double *h_end = profiles ? h_begin + cut.width : nullptr;

  decorator_.Process(source_buffers_[back], result_buffers_[back], ColormapCode(o.colormap), o.draw_centroid,
                     o.draw_target, profiles && o.draw_profiles, o.draw_rulers, o.draw_diameter, o.highlight,
                     __Round(centroid.x), __Round(centroid.y), __Round(target.x), __Round(target.y),
                     __Round(centre.x), __Round(centre.y), s, static_cast<float>(o.pixel_scale), o.unit, box,
                     o.diameter_type, major, minor, v_begin, v_end, h_begin, h_end);
  // Locked only for the flip, so painting does not wait for the drawing above. Index and position
  // change together; otherwise a new picture could appear at the old place.
  std::lock_guard<std::mutex> lock(display_lock_);
  front_ = back;
  front_position_ = QPoint(g.target_x, g.target_y);
}

void QmltypeBeamImageViewer::paint(QPainter *painter) {
  std::lock_guard<std::mutex> lock(display_lock_);
  const cv::Mat &front = result_buffers_[front_];
  if (front.empty()) return;
  // QImage wraps the buffer without copying, so the lock must last until drawImage returns. The
  // step is passed because OpenCV rows may be longer than their pixels, and BGR888 matches
  // OpenCV's channel order.
  const QImage image(front.data, front.cols, front.rows, static_cast<int>(front.step), QImage::Format_BGR888);
  painter->drawImage(front_position_, image);
}

void QmltypeBeamImageViewer::Capture(QUrl full_path) {
  // A file URL names its local file; anything else is taken as a plain path.
  const QString path = (full_path.isLocalFile() ? full_path.toLocalFile() : full_path.toString()) + ".png";
  bool written = false;
  std::string reason;
  {
    // Held while the file is written, so no flip can release this buffer for redrawing halfway
    // through; painting waits meanwhile.
    std::lock_guard<std::mutex> lock(display_lock_);
    const cv::Mat &front = result_buffers_[front_];
    if (front.empty()) {
      reason = "nothing is displayed";
    } else {
      try {
        // imwrite chooses the PNG encoder from the suffix added above. It can fail by returning
        // false or by throwing, and both end in the one log line below.
        written = cv::imwrite(path.toStdString(), front);
        if (!written) reason = "the file cannot be written";
      } catch (const cv::Exception &e) {
        reason = e.what();
      }
    }
  }
  if (!written) {
    qCritical().noquote() << "QmltypeBeamImageViewer::Capture error:" << path << ":" << reason.c_str();
  }
}

cv::Mat QmltypeBeamImageViewer::FrontPicture() const {
  std::lock_guard<std::mutex> lock(display_lock_);
  // A plain cv::Mat copy would share its pixels with the buffer, which a later preparation draws
  // over.
  return result_buffers_[front_].clone();
}

cv::Size QmltypeBeamImageViewer::PreparedSize() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return cv::Size(prepared_columns_, prepared_rows_);
}

}  // namespace zandel_sdk
