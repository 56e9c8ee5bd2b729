// Sanitizer builds only: Qt 5.15's platform plugins never free their screens,
// cursors and the connections made to those screens, so every process with a
// Qt GUI application would report them at exit. The leak checker calls this
// hook for its default suppressions; our own leaks are still reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
         "leak:QOpenGLContext::setScreen\n";
}

// Keeps standard error as the application writes it: no summary of the
// suppressions at exit.
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
#endif
