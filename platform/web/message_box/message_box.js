// The page's side of platform/web/message_box: a modal <dialog> with a caption bar,
// the box's icon, lines and buttons where the layout put them. Its keys and clicks
// are queued for the box's modal loop, which decides; the dialog's own ways (Escape
// closing it, Enter clicking a button, Tab moving the focus) are held back.
mergeInto(LibraryManager.library, {
  $VornglBox__deps: ['$VornglPage'],
  $VornglBox: {
    font: '10pt sans-serif',  // the X11 box's face and size
    measure: null,
    dialog: null,
    client: null,
    buttons: [],
    style: 'dialog.vorngl-box { padding: 0; border: 1px solid #707070; background: white; color: black; ' +
           'box-shadow: 0 4px 16px rgba(0,0,0,.35); font: 10pt sans-serif; }\n' +
           'dialog.vorngl-box::backdrop { background: transparent; }\n' +
           '.vorngl-box-caption { display: flex; align-items: center; height: 30px; padding-left: 8px; ' +
           'background: white; user-select: none; }\n' +
           '.vorngl-box-caption span { flex: 1; white-space: pre; }\n' +
           '.vorngl-box-close { width: 46px; height: 30px; border: 0; background: none; font-size: 14px; }\n' +
           '.vorngl-box-close:disabled { color: #a0a0a0; }\n' +
           '.vorngl-box-client { position: relative; overflow: hidden; }\n' +
           '.vorngl-box-client > * { position: absolute; white-space: pre; }\n' +
           '.vorngl-box-bar { left: 0; right: 0; bottom: 0; background: #f0f0f0; }\n' +
           '.vorngl-box-button { box-sizing: border-box; border: 1px solid #adadad; background: #e1e1e1; ' +
           'font: 10pt sans-serif; padding: 0; outline: none; }\n' +
           '.vorngl-box-button.vorngl-focused { border: 2px solid #0078d7; }\n' +
           '.vorngl-box-button.vorngl-pressed { background: #cce4f7; }\n',
    icons: [
      '',
      '<svg width="32" height="32"><circle cx="16" cy="16" r="15" fill="#e81123"/>' +
        '<path d="M10 10 L22 22 M22 10 L10 22" stroke="white" stroke-width="3"/></svg>',
      '<svg width="32" height="32"><circle cx="16" cy="16" r="15" fill="#0063b1"/>' +
        '<text x="16" y="23" font-size="20" font-family="sans-serif" fill="white" text-anchor="middle">?</text></svg>',
      '<svg width="32" height="32"><path d="M16 2 L31 29 L1 29 Z" fill="#ffb900"/>' +
        '<text x="16" y="26" font-size="18" font-family="sans-serif" font-weight="bold" text-anchor="middle">!</text>' +
        '</svg>',
      '<svg width="32" height="32"><circle cx="16" cy="16" r="15" fill="#0063b1"/>' +
        '<text x="16" y="23" font-size="20" font-family="serif" font-weight="bold" fill="white" ' +
        'text-anchor="middle">i</text></svg>',
    ],
    // The keys the box decides on; the others keep the browser's meaning.
    boxTakes: function(event) {
      return /^(Enter|Tab|Escape|Arrow(Left|Right|Up|Down)| |[a-zA-Z])$/.test(event.key);
    },
    push: function(kind, x, event) {
      VornglPage.push({kind: kind, window: 0, x: x, y: 0, flags: event ? VornglPage.flags(event) : 0,
                       code: event ? event.code : '', key: event ? event.key : ''});
    },
    key: function(event, down) {
      if (VornglBox.boxTakes(event)) event.preventDefault();
      if (down) VornglBox.push(VornglPage.kinds.BoxKeyDown, 0, event);
    },
    buttonIndex: function(target) {
      var button = target && target.closest ? target.closest('.vorngl-box-button') : null;
      return button ? Number(button.dataset.index) : -1;
    },
  },

  vornglBoxTextWidth__deps: ['$VornglBox'],
  vornglBoxTextWidth: function(text) {
    if (!VornglBox.measure) {
      VornglBox.measure = document.createElement('canvas').getContext('2d');
      VornglBox.measure.font = VornglBox.font;
    }
    return Math.ceil(VornglBox.measure.measureText(UTF8ToString(text)).width);
  },

  vornglBoxLineHeight__deps: ['$VornglBox', 'vornglBoxTextWidth'],
  vornglBoxLineHeight: function() {
    _vornglBoxTextWidth(0);
    var metrics = VornglBox.measure.measureText('Ag');
    return Math.ceil(metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent);
  },

  vornglBoxScreenWidth: function() { return window.innerWidth; },

  vornglBoxBegin__deps: ['$VornglBox'],
  vornglBoxBegin: function(caption, width, height, icon, iconX, iconY, barTop) {
    if (!document.getElementById('vorngl-box-style')) {
      var style = document.createElement('style');
      style.id = 'vorngl-box-style';
      style.textContent = VornglBox.style;
      document.head.appendChild(style);
    }
    var dialog = document.createElement('dialog');
    dialog.className = 'vorngl-box';
    var bar = document.createElement('div');
    bar.className = 'vorngl-box-caption';
    var title = document.createElement('span');
    title.textContent = UTF8ToString(caption);
    var close = document.createElement('button');
    close.className = 'vorngl-box-close';
    close.tabIndex = -1;
    close.textContent = '\u2715';
    close.addEventListener('click', function() { VornglBox.push(VornglPage.kinds.BoxCloseClicked, 0, null); });
    bar.appendChild(title);
    bar.appendChild(close);
    var client = document.createElement('div');
    client.className = 'vorngl-box-client';
    client.style.width = width + 'px';
    client.style.height = height + 'px';
    var strip = document.createElement('div');
    strip.className = 'vorngl-box-bar';
    strip.style.top = barTop + 'px';
    client.appendChild(strip);
    if (icon > 0) {
      var picture = document.createElement('div');
      picture.className = 'vorngl-box-icon';
      picture.style.left = iconX + 'px';
      picture.style.top = iconY + 'px';
      picture.innerHTML = VornglBox.icons[icon];
      client.appendChild(picture);
    }
    dialog.appendChild(bar);
    dialog.appendChild(client);
    dialog.addEventListener('cancel', function(event) { event.preventDefault(); });
    dialog.addEventListener('pointerdown', function(event) {
      var index = VornglBox.buttonIndex(event.target);
      if (index >= 0) VornglBox.push(VornglPage.kinds.BoxPointerDown, index, null);
    });
    dialog.addEventListener('pointerup', function(event) {
      VornglBox.push(VornglPage.kinds.BoxPointerUp, VornglBox.buttonIndex(event.target), null);
    });
    VornglBox.dialog = dialog;
    VornglBox.client = client;
    VornglBox.close = close;
    VornglBox.buttons = [];
  },

  vornglBoxLine__deps: ['$VornglBox'],
  vornglBoxLine: function(text, x, y) {
    var line = document.createElement('div');
    line.className = 'vorngl-box-line';
    line.style.left = x + 'px';
    line.style.top = y + 'px';
    line.textContent = UTF8ToString(text);
    VornglBox.client.appendChild(line);
  },

  vornglBoxButton__deps: ['$VornglBox'],
  vornglBoxButton: function(label, index, x, y, width, height) {
    var button = document.createElement('button');
    button.className = 'vorngl-box-button';
    button.tabIndex = -1;
    button.dataset.index = index;
    button.style.left = x + 'px';
    button.style.top = y + 'px';
    button.style.width = width + 'px';
    button.style.height = height + 'px';
    button.textContent = UTF8ToString(label);
    VornglBox.client.appendChild(button);
    VornglBox.buttons.push(button);
  },

  vornglBoxShow__deps: ['$VornglBox'],
  vornglBoxShow: function(hasClose) {
    VornglBox.close.disabled = !hasClose;
    document.body.appendChild(VornglBox.dialog);
    VornglPage.boxKeys = VornglBox.key;
    VornglBox.dialog.showModal();
    VornglBox.dialog.focus();
  },

  vornglBoxFocus__deps: ['$VornglBox'],
  vornglBoxFocus: function(focused, pressed) {
    VornglBox.buttons.forEach(function(button, index) {
      button.classList.toggle('vorngl-focused', index === focused);
      button.classList.toggle('vorngl-pressed', index === pressed);
    });
  },

  vornglBoxEnd__deps: ['$VornglBox'],
  vornglBoxEnd: function() {
    VornglPage.boxKeys = null;
    if (!VornglBox.dialog) return;
    VornglBox.dialog.close();
    VornglBox.dialog.remove();
    VornglBox.dialog = null;
  },
});
