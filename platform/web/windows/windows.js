// The page's side of platform/web/windows: a canvas for each window, in the page's
// screen element (#vorngl-screen, made at the end of the body when the page has none),
// the page's title and the pointer.
mergeInto(LibraryManager.library, {
  $VornglWindows__deps: ['$VornglPage'],
  $VornglWindows: {
    canvases: {},
    observer: null,
    screenElement: null,
    style: '#vorngl-screen { position: relative; }\n' +
           '#vorngl-screen:fullscreen { background: black; }\n' +
           'canvas.vorngl-window { position: absolute; display: block; }\n' +
           'canvas.vorngl-window.vorngl-hidden { display: none; }\n' +
           // Over the window's own place and size, which its inline style holds.
           'canvas.vorngl-window.vorngl-fullscreen { left: 0 !important; top: 0 !important; ' +
           'width: 100% !important; height: 100% !important; object-fit: contain; background: black; }\n' +
           '#vorngl-screen.vorngl-no-pointer, #vorngl-screen.vorngl-no-pointer canvas { cursor: none; }\n',
    screen: function() {
      if (VornglWindows.screenElement) return VornglWindows.screenElement;
      var style = document.createElement('style');
      style.textContent = VornglWindows.style;
      document.head.appendChild(style);
      var screen = document.getElementById('vorngl-screen');
      if (!screen) {
        screen = document.createElement('div');
        screen.id = 'vorngl-screen';
        document.body.appendChild(screen);
      }
      VornglWindows.screenElement = screen;
      return screen;
    },
    // A framed window's canvas may be resized by the page's layout: its size in CSS
    // pixels becomes the window's client size.
    observe: function(canvas, number) {
      if (!VornglWindows.observer) {
        VornglWindows.observer = new ResizeObserver(function(entries) {
          entries.forEach(function(entry) {
            var box = entry.contentRect;
            VornglPage.push({kind: VornglPage.kinds.Resized, window: entry.target.vornglNumber,
                             x: Math.round(box.width), y: Math.round(box.height), flags: 0, code: '', key: ''});
          });
        });
      }
      canvas.vornglNumber = number;
      VornglWindows.observer.observe(canvas);
    },
  },

  vornglWindowsCreate__deps: ['$VornglWindows'],
  vornglWindowsCreate: function(number, x, y, width, height, observeSize, fullscreen) {
    var canvas = document.createElement('canvas');
    canvas.id = 'vorngl-window-' + number;
    canvas.className = 'vorngl-window vorngl-hidden' + (fullscreen ? ' vorngl-fullscreen' : '');
    // Not declared DPI-aware: a CSS pixel is the window's pixel, and the browser
    // scales the canvas on a dense screen.
    canvas.width = width;
    canvas.height = height;
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    VornglWindows.screen().appendChild(canvas);
    VornglWindows.canvases[number] = canvas;
    if (observeSize) VornglWindows.observe(canvas, number);
  },

  vornglWindowsDestroy__deps: ['$VornglWindows'],
  vornglWindowsDestroy: function(number) {
    var canvas = VornglWindows.canvases[number];
    if (!canvas) return;
    if (VornglWindows.observer) VornglWindows.observer.unobserve(canvas);
    canvas.remove();
    delete VornglWindows.canvases[number];
  },

  vornglWindowsShow__deps: ['$VornglWindows'],
  vornglWindowsShow: function(number, shown) {
    var canvas = VornglWindows.canvases[number];
    if (canvas) canvas.classList.toggle('vorngl-hidden', !shown);
  },

  vornglWindowsSetFullscreen__deps: ['$VornglWindows'],
  vornglWindowsSetFullscreen: function(number, fullscreen) {
    var canvas = VornglWindows.canvases[number];
    if (canvas) canvas.classList.toggle('vorngl-fullscreen', !!fullscreen);
  },

  vornglWindowsSetTitle: function(title) { document.title = UTF8ToString(title); },

  vornglWindowsShowPointer__deps: ['$VornglWindows'],
  vornglWindowsShowPointer: function(shown) {
    VornglWindows.screen().classList.toggle('vorngl-no-pointer', !shown);
  },
});
