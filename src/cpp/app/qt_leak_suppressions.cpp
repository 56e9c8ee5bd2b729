// Sanitizer builds only: Qt 5.15's platform plugins never free their screens,
// cursors and the connections made to those screens, so every process with a
// Qt GUI application would report them at exit. The leak checker calls this
// hook for its default suppressions; our own leaks are still reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
         "leak:QOpenGLContext::setScreen\n"
         // Qt Quick's pixmap cache and the scene graph's textures made from it,
         // held by the render loop of the platform integration above.
         "leak:QQuickPixmap::setImage\n"
         "leak:QSGRenderContext::textureForFactory\n"
         // Fontconfig's configuration, read once per process by Qt's fonts.
         "leak:libfontconfig.so\n"
         // What the constructors of loaded libraries allocate (GLib's, loaded
         // with GStreamer); nothing of ours runs there.
         "leak:_dl_init\n";
}

// Keeps standard error as the application writes it: no summary of the
// suppressions at exit.
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

// Qt's libraries are built without frame pointers: the fast unwinder stops at
// their first frame, so the suppressions above could not see where an
// allocation came from. The full unwinder is slower but finds every frame.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
