// The page's side of platform/web/gl: WebGL contexts on the windows' canvases, made
// through Emscripten's Browser.createContext, which sets up the legacy GL emulation
// for the new context (a context made by emscripten_webgl_create_context alone has
// none), and the count of frames shown (window.vornglFrames, and the time of the
// first in window.vornglFirstFrameAt), which the tests and the benchmark read.
//
// GL calls made with no context current do nothing on Win32 (the core sets its
// viewport in the first WM_SIZE of a popup, before its context exists); here they
// would find no WebGL context. So while the program has none current, an idle
// context on a canvas of its own is: a 1 x 1 WebGL one, or, where the browser has no
// WebGL, one whose every call does nothing.
mergeInto(LibraryManager.library, {
  $VornglGl__deps: ['$Browser', '$GL'],
  $VornglGl__postset: 'addOnInit(function() { VornglGl.makeIdleCurrent(); });',
  $VornglGl: {
    idle: 0,
    idleMade: false,
    nothing: null,
    makeIdle: function() {
      VornglGl.idleMade = true;
      var canvas = document.createElement('canvas');
      canvas.width = canvas.height = 1;
      if (Browser.createContext(canvas, true, true, {alpha: false, depth: false, antialias: false}) &&
          GL.currentContext) {
        VornglGl.idle = GL.currentContext.handle;
        return;
      }
      // Upper-case names are the context's constants (0 here); the rest are calls.
      var call = function() { return null; };
      VornglGl.nothing = new Proxy({}, {
        get: function(target, name) {
          return typeof name === 'string' && name === name.toUpperCase() ? 0 : call;
        },
      });
      GLctx = Module.ctx = VornglGl.nothing;
      GL.currentContext = {GLctx: VornglGl.nothing, handle: 0, attributes: {}, version: 1};
      Module.useWebGL = true;
      Browser.moduleContextCreatedCallbacks.forEach(function(callback) { callback(); });
      GL.currentContext = null;
    },
    makeIdleCurrent: function() {
      if (!VornglGl.idleMade) VornglGl.makeIdle();
      if (VornglGl.idle) {
        GL.makeContextCurrent(VornglGl.idle);
        Module.ctx = GLctx;
      } else {
        GL.currentContext = null;
        GLctx = Module.ctx = VornglGl.nothing;
      }
    },
  },

  vornglGlCreateContext__deps: ['$VornglWindows', '$VornglGl'],
  vornglGlCreateContext: function(windowNumber, alpha, stencil) {
    var canvas = VornglWindows.canvases[windowNumber];
    if (!canvas) return 0;
    var attributes = {alpha: !!alpha, depth: true, stencil: !!stencil, antialias: false,
                      premultipliedAlpha: true, preserveDrawingBuffer: false, majorVersion: 1};
    var made = Browser.createContext(canvas, true, true, attributes);
    if (!made || !GL.currentContext) return 0;
    return GL.currentContext.handle;
  },

  vornglGlMakeCurrent__deps: ['$GL', '$VornglGl'],
  vornglGlMakeCurrent: function(context) {
    if (!context) return VornglGl.makeIdleCurrent();
    GL.makeContextCurrent(context);
    Module.ctx = GLctx;
  },

  vornglGlDeleteContext__deps: ['$GL'],
  vornglGlDeleteContext: function(context) {
    GL.deleteContext(context);
  },

  vornglGlFrameShown: function() {
    if (!window.vornglFrames) window.vornglFirstFrameAt = performance.now();
    window.vornglFrames = (window.vornglFrames || 0) + 1;
  },
});
