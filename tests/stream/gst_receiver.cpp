/*
 * Receives H.264 over RTP on a UDP socket supplied by the caller and hands out decoded BGR
 * pictures one at a time. The constructor builds and starts the pipeline, and stores pipeline_
 * only once everything has succeeded. On failure it releases what it made and leaves a reason in
 * error_, so a null pipeline_ makes Next return an empty picture and the destructor do nothing.
 */
#include "gst_receiver.h"

#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace stream_test {

GstReceiver::GstReceiver(int fd, const std::string &decoder) {
  gst_init(nullptr, nullptr);
  const std::string text =
      "udpsrc name=source "
      "caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96\" "
      "! rtph264depay ! h264parse ! " +
      decoder + " ! videoconvert ! video/x-raw,format=BGR ! appsink name=sink sync=false max-buffers=10000";
  GError *error = nullptr;
  GstElement *pipeline = gst_parse_launch(text.c_str(), &error);
  // gst_parse_launch can return a pipeline and an error together, so each is released on its own.
  if (!pipeline || error) {
    error_ = error ? error->message : "no pipeline";
    if (error) g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return;
  }
  GSocket *socket = g_socket_new_from_fd(fd, &error);
  if (!socket) {
    error_ = error ? error->message : "no socket";
    if (error) g_error_free(error);
    gst_object_unref(pipeline);
    return;
  }
  GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  // With close-socket set, the source element closes the socket and with it the caller's
  // descriptor. The property holds its own reference, so the local one is dropped below.
  g_object_set(source, "socket", socket, "close-socket", TRUE, nullptr);
  gst_object_unref(source);
  g_object_unref(socket);
  sink_ = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error_ = "the receiver does not play";
    gst_object_unref(sink_);
    sink_ = nullptr;
    gst_object_unref(pipeline);
    return;
  }
  pipeline_ = pipeline;
}

GstReceiver::~GstReceiver() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(sink_);
  gst_object_unref(pipeline_);
}

cv::Mat GstReceiver::Next(std::chrono::milliseconds wait) {
  if (!pipeline_) return {};
  GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_),
                                                   static_cast<GstClockTime>(wait.count()) * GST_MSECOND);
  // Null means the wait ran out or the stream ended.
  if (!sample) return {};
  GstCaps *caps = gst_sample_get_caps(sample);
  const GstStructure *s = gst_caps_get_structure(caps, 0);
  int width = 0;
  int height = 0;
  gst_structure_get_int(s, "width", &width);
  gst_structure_get_int(s, "height", &height);
  GstBuffer *buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  cv::Mat picture;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // BGR rows are padded to four bytes.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    // The clone is needed because the wrapped memory is valid only until the unmap.
    if (map.size >= stride * height) picture = cv::Mat(height, width, CV_8UC3, map.data, stride).clone();
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return picture;
}

}  // namespace stream_test
