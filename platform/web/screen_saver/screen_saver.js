// The page's side of platform/web/screen_saver: a Screen Wake Lock held while the
// program's window keeps the screen saver away (window.vornglWakeLockHeld tells the
// tests whether the browser holds one).
mergeInto(LibraryManager.library, {
  $VornglSaver: {
    wanted: false,
    lock: null,
    watching: false,
    request: function() {
      if (!navigator.wakeLock || VornglSaver.lock || document.visibilityState !== 'visible') return;
      navigator.wakeLock.request('screen').then(function(lock) {
        if (!VornglSaver.wanted) {
          lock.release();
          return;
        }
        VornglSaver.lock = lock;
        window.vornglWakeLockHeld = true;
        lock.addEventListener('release', function() {
          if (VornglSaver.lock === lock) VornglSaver.lock = null;
          window.vornglWakeLockHeld = false;
        });
      }, function() {});
    },
  },

  vornglSaverKeepAwake__deps: ['$VornglSaver'],
  vornglSaverKeepAwake: function(awake) {
    VornglSaver.wanted = !!awake;
    if (!VornglSaver.watching) {
      VornglSaver.watching = true;
      // The browser releases the lock when the tab is hidden.
      document.addEventListener('visibilitychange', function() { if (VornglSaver.wanted) VornglSaver.request(); });
    }
    if (awake) {
      VornglSaver.request();
    } else if (VornglSaver.lock) {
      var lock = VornglSaver.lock;
      VornglSaver.lock = null;
      window.vornglWakeLockHeld = false;
      lock.release();
    }
  },
});
