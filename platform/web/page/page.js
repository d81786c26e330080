// The page's side of platform/web/page: the browser's events, queued for the
// program, and the waits that let the browser run while the program's loop is
// unwound. An event that a wait is waiting for rewinds the program at once, inside
// the listener that queued it.
mergeInto(LibraryManager.library, {
  $VornglPage: {
    kinds: {KeyDown: 1, KeyUp: 2, Resized: 3, Hidden: 4, Shown: 5, Focused: 6, Blurred: 7, Leaving: 8,
            FullscreenLeft: 9, BoxKeyDown: 10, BoxPointerDown: 11, BoxPointerUp: 12, BoxCloseClicked: 13},
    waits: {Frame: 1, Events: 2, Urgent: 4},
    woken: {Frame: 1, Event: 2, Timeout: 3, Leaving: 4},
    events: [],
    waiting: null,
    leaving: false,
    lastInput: 0,
    // Set by the box while it is up: the keys are the box's, not the window's.
    boxKeys: null,
    // 1 while a window of the program has the focus: a key event is stamped with it
    // as the browser fires it, since the program reads it later.
    keyboardWindow: 0,
    // The keys a window takes from the browser: F1 to F24 and Escape. The others keep
    // their browser meaning (Ctrl+L, Ctrl+W, ...), and none is taken while a box is up.
    programTakes: function(event) {
      return event.key === 'Escape' || /^F([1-9]|1[0-9]|2[0-4])$/.test(event.key);
    },
    urgent: function(event) {
      var kinds = VornglPage.kinds;
      return event.kind === kinds.Hidden || event.kind === kinds.Shown || event.kind === kinds.Leaving ||
             event.kind === kinds.FullscreenLeft;
    },
    push: function(event) {
      VornglPage.events.push(event);
      var wait = VornglPage.waiting;
      if (!wait) return;
      if (event.kind === VornglPage.kinds.Leaving) {
        wait.finish(VornglPage.woken.Leaving);
      } else if ((wait.waits & VornglPage.waits.Events) ||
                 ((wait.waits & VornglPage.waits.Urgent) && VornglPage.urgent(event))) {
        wait.finish(VornglPage.woken.Event);
      }
    },
    flags: function(event) {
      return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) | (event.repeat ? 8 : 0);
    },
    key: function(event, down) {
      VornglPage.lastInput = performance.now();
      if (VornglPage.boxKeys) {
        VornglPage.boxKeys(event, down);
        return;
      }
      if (VornglPage.programTakes(event)) event.preventDefault();
      VornglPage.push({kind: down ? VornglPage.kinds.KeyDown : VornglPage.kinds.KeyUp, window: VornglPage.keyboardWindow, x: 0, y: 0,
                       flags: VornglPage.flags(event), code: event.code, key: event.key});
    },
  },

  vornglPageKeyboardWindow__deps: ['$VornglPage'],
  vornglPageKeyboardWindow: function(has) { VornglPage.keyboardWindow = has ? 1 : 0; },

  vornglPageStart__deps: ['$VornglPage'],
  vornglPageStart: function() {
    var kinds = VornglPage.kinds;
    var simple = function(kind) { return {kind: kind, window: 0, x: 0, y: 0, flags: 0, code: '', key: ''}; };
    VornglPage.lastInput = performance.now();
    window.addEventListener('keydown', function(event) { VornglPage.key(event, true); }, true);
    window.addEventListener('keyup', function(event) { VornglPage.key(event, false); }, true);
    window.addEventListener('pointerdown', function() { VornglPage.lastInput = performance.now(); }, true);
    window.addEventListener('wheel', function() { VornglPage.lastInput = performance.now(); }, true);
    document.addEventListener('visibilitychange', function() {
      VornglPage.push(simple(document.visibilityState === 'hidden' ? kinds.Hidden : kinds.Shown));
    });
    window.addEventListener('focus', function() { VornglPage.push(simple(kinds.Focused)); });
    window.addEventListener('blur', function() { VornglPage.push(simple(kinds.Blurred)); });
    window.addEventListener('pagehide', function() {
      VornglPage.leaving = true;
      VornglPage.push(simple(kinds.Leaving));
    });
  },

  vornglPageTake__deps: ['$VornglPage'],
  vornglPageTake: function(address) {
    var event = VornglPage.events.shift();
    if (!event) return 0;
    var words = address >> 2;
    HEAP32[words] = event.kind;
    HEAP32[words + 1] = event.window;
    HEAP32[words + 2] = event.x;
    HEAP32[words + 3] = event.y;
    HEAP32[words + 4] = event.flags;
    stringToUTF8(event.code || '', address + 20, 32);
    stringToUTF8(event.key || '', address + 52, 32);
    return 1;
  },

  vornglPageAwait__deps: ['$VornglPage'],
  vornglPageAwait: function(waits, timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      var woken = VornglPage.woken;
      if (VornglPage.leaving) return wakeUp(woken.Leaving);
      var queued = VornglPage.events;
      if (((waits & VornglPage.waits.Events) && queued.length > 0) ||
          ((waits & VornglPage.waits.Urgent) && queued.some(VornglPage.urgent))) {
        return wakeUp(woken.Event);
      }
      var wait = {waits: waits, frame: 0, timer: 0};
      wait.finish = function(result) {
        if (VornglPage.waiting !== wait) return;
        VornglPage.waiting = null;
        if (wait.frame) cancelAnimationFrame(wait.frame);
        if (wait.timer) clearTimeout(wait.timer);
        wakeUp(result);
      };
      VornglPage.waiting = wait;
      if (waits & VornglPage.waits.Frame) {
        wait.frame = requestAnimationFrame(function() { wait.frame = 0; wait.finish(woken.Frame); });
      }
      if (timeoutMs >= 0) {
        wait.timer = setTimeout(function() { wait.timer = 0; wait.finish(woken.Timeout); }, timeoutMs);
      }
    });
  },

  vornglPageLeaving__deps: ['$VornglPage'],
  vornglPageLeaving: function() { return VornglPage.leaving ? 1 : 0; },

  vornglPageIdleMs__deps: ['$VornglPage'],
  vornglPageIdleMs: function() { return performance.now() - VornglPage.lastInput; },
});
