// The page's side of platform/web/gl: WebGL contexts on the windows' canvases, made
// through Emscripten's Browser.createContext, which sets up the legacy GL emulation
// for the new context (a context made by emscripten_webgl_create_context alone has
// none), and the count of frames shown (window.vornglFrames, and the time of the
// first in window.vornglFirstFrameAt), which the tests and the benchmark read.
mergeInto(LibraryManager.library, {
  vornglGlCreateContext__deps: ['$VornglWindows', '$Browser', '$GL'],
  vornglGlCreateContext: function(windowNumber, alpha, stencil) {
    var canvas = VornglWindows.canvases[windowNumber];
    if (!canvas) return 0;
    var attributes = {alpha: !!alpha, depth: true, stencil: !!stencil, antialias: false,
                      premultipliedAlpha: true, preserveDrawingBuffer: false, majorVersion: 1};
    var made = Browser.createContext(canvas, true, true, attributes);
    if (!made || !GL.currentContext) return 0;
    return GL.currentContext.handle;
  },

  vornglGlMakeCurrent__deps: ['$GL'],
  vornglGlMakeCurrent: function(context) {
    GL.makeContextCurrent(context);
    Module.ctx = context ? GLctx : null;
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
