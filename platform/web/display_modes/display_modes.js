// The page's side of platform/web/display_modes: the screen's size and depth, and the
// browser's fullscreen on the page's screen element.
mergeInto(LibraryManager.library, {
  $VornglDisplay__deps: ['$VornglPage', '$VornglWindows'],
  $VornglDisplay: {
    watching: false,
    // Set while the program's mode is in force; a fullscreen that ends with it set
    // was ended by the browser or the user.
    inForce: false,
  },

  vornglDisplayWidth: function() { return screen.width; },
  vornglDisplayHeight: function() { return screen.height; },
  vornglDisplayDepth: function() { return screen.colorDepth; },

  vornglDisplayRequestFullscreen__deps: ['$VornglDisplay'],
  vornglDisplayRequestFullscreen: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var element = VornglWindows.screen();
      if (!element.requestFullscreen) return wakeUp(0);
      element.requestFullscreen({navigationUI: 'hide'}).then(function() {
        VornglDisplay.inForce = true;
        wakeUp(1);
      }, function() { wakeUp(0); });
    });
  },

  vornglDisplayExitFullscreen__deps: ['$VornglDisplay'],
  vornglDisplayExitFullscreen: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      VornglDisplay.inForce = false;
      if (!document.fullscreenElement || VornglPage.leaving) return wakeUp(0);
      document.exitFullscreen().then(function() { wakeUp(0); }, function() { wakeUp(0); });
    });
  },

  vornglDisplayWatchFullscreen__deps: ['$VornglDisplay'],
  vornglDisplayWatchFullscreen: function() {
    if (VornglDisplay.watching) return;
    VornglDisplay.watching = true;
    document.addEventListener('fullscreenchange', function() {
      if (document.fullscreenElement || !VornglDisplay.inForce) return;
      VornglDisplay.inForce = false;
      VornglPage.push({kind: VornglPage.kinds.FullscreenLeft, window: 0, x: 0, y: 0, flags: 0, code: '', key: ''});
    });
  },
});
