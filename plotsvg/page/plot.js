// plotsvg's page: reads the curves back from the picture's polylines and
// lets the pointer and the keys read them, zoom, pan and hide them. The
// picture itself is plain SVG; without this script the page shows it as it
// is. What the script needs of the picture is listed in plotsvg/html.h.
(function () {
  'use strict';

  const NS = 'http://www.w3.org/2000/svg';
  const figure = document.getElementById('plot');
  const svg = figure && figure.querySelector('svg');
  const readout = document.getElementById('readout');
  const readingElement = document.getElementById('plot-reading');
  if (!svg || !readout || !readingElement) return;
  const keys = document.getElementById('keys');
  if (keys) keys.hidden = false;

  // The frame maps the file's coordinates to the picture's px:
  //   px x = (x - x0) * sx + ox,  px y = (y0 - y) * sy + oy.
  const reading = JSON.parse(readingElement.textContent);
  const frame = reading.frame;
  const readable = Array.isArray(frame) && frame.length === 6 && frame.every((v) => typeof v === 'number') &&
                   frame[1] !== 0 && frame[4] !== 0;
  const [x0, sx, ox, y0, sy, oy] = readable ? frame : [0, 1, 0, 0, 1, 0];

  // ---------------------------------------------------------------------
  // The legend entries: each line piece and its name become one control.

  const legend = svg.querySelector('g.legend');
  const entries = [];
  if (legend) {
    const box = legend.querySelector(':scope > rect');
    const children = Array.from(legend.children);
    for (let i = 0; i + 1 < children.length; ++i) {
      if (children[i].localName !== 'polyline' || children[i + 1].localName !== 'text') continue;
      const entry = document.createElementNS(NS, 'g');
      entry.setAttribute('class', 'entry');
      entry.setAttribute('tabindex', '0');
      entry.setAttribute('role', 'checkbox');
      entry.setAttribute('aria-checked', 'true');
      entry.setAttribute('aria-label', children[i + 1].textContent);
      legend.insertBefore(entry, children[i]);
      entry.appendChild(children[i]);
      entry.appendChild(children[i + 1]);
      // A ring over the whole row: what the pointer hits, what focus shows.
      const row = entry.getBBox();
      const ring = document.createElementNS(NS, 'rect');
      ring.setAttribute('class', 'ring');
      const left = box ? box.x.baseVal.value + 2 : row.x - 2;
      const width = box ? box.width.baseVal.value - 4 : row.width + 4;
      ring.setAttribute('x', left);
      ring.setAttribute('y', row.y - 1);
      ring.setAttribute('width', width);
      ring.setAttribute('height', row.height + 2);
      ring.setAttribute('rx', 2);
      ring.setAttribute('fill', '#ffffff');
      ring.setAttribute('fill-opacity', '0');
      ring.setAttribute('stroke', 'none');  // not the legend's halo: the focus draws it
      entry.insertBefore(ring, entry.firstChild);
      entries.push(entry);
      ++i;
    }
  }

  // The data curves, in file order; the k-th legend entry names the k-th.
  const curves = Array.from(svg.querySelectorAll('g.data > g')).map((group, k) => {
    const title = group.querySelector('title');
    const number = title && /^Curve (\d+)/.exec(title.textContent);
    const entry = entries[k];
    return {
      group,
      line: group.querySelector('polyline'),
      name: entry ? entry.getAttribute('aria-label') : number ? 'curve ' + number[1] : 'curve ' + (k + 1),
      hidden: false,
      points: null,
    };
  });

  // A curve's points as written: x, y, x, y, ... in picture px.
  function pointsOf(curve) {
    if (curve.points === null) {
      const text = curve.line ? (curve.line.getAttribute('points') || '').trim() : '';
      const words = text === '' ? [] : text.split(/[\s,]+/);
      const points = new Float64Array(words.length & ~1);
      for (let i = 0; i < points.length; ++i) points[i] = Number(words[i]);
      curve.points = points;
    }
    return curve.points;
  }

  // ---------------------------------------------------------------------
  // The view: the drawing (grid, curves, labels) in one group that is
  // scaled and moved, a picture px p shown at p * scale + shift; the legend
  // and the titles stay where they are.

  const home = svg.viewBox.baseVal;
  const whole = { x: home.x, y: home.y, w: home.width, h: home.height };
  const middle = { x: whole.x + whole.w / 2, y: whole.y + whole.h / 2 };
  const content = document.createElementNS(NS, 'g');
  content.setAttribute('class', 'view');
  const moving = Array.from(svg.children).filter(
    (e) => e.localName !== 'title' && e.localName !== 'rect' && !e.matches('g.legend, g.titles'));
  if (moving.length > 0) svg.insertBefore(content, moving[0]);
  for (const e of moving) content.appendChild(e);

  const DEEPEST_ZOOM = 1000;
  let view = { scale: 1, x: 0, y: 0 };
  // The ring at the point read: like the readout, an element over the
  // picture, so that pointing never makes the browser draw the picture again.
  const marker = document.createElement('div');
  marker.id = 'marker';
  marker.hidden = true;
  figure.appendChild(marker);

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  // Shows the drawing at scale (1 to DEEPEST_ZOOM) and shift, the middle of
  // the view kept on the drawing.
  function show(scale, x, y) {
    scale = clamp(scale, 1, DEEPEST_ZOOM);
    x = clamp(x, middle.x - scale * (whole.x + whole.w), middle.x - scale * whole.x);
    y = clamp(y, middle.y - scale * (whole.y + whole.h), middle.y - scale * whole.y);
    view = { scale, x, y };
    if (scale === 1 && x === 0 && y === 0) {
      content.removeAttribute('transform');
    } else {
      content.setAttribute('transform', 'translate(' + x + ' ' + y + ') scale(' + scale + ')');
    }
  }

  // Zooms by factor about a point of the picture's frame (the svg's own
  // units), which stays where it is on the screen.
  function zoom(factor, about) {
    const scale = clamp(view.scale * factor, 1, DEEPEST_ZOOM);
    const cx = (about.x - view.x) / view.scale, cy = (about.y - view.y) / view.scale;
    show(scale, about.x - scale * cx, about.y - scale * cy);
  }

  // Moves the view by dx, dy (the svg's units): the drawing the other way.
  function pan(dx, dy) {
    show(view.scale, view.x - dx, view.y - dy);
  }

  function reset() {
    show(1, 0, 0);
    hideReadout();
  }

  // Screen px per drawing px; a screen position in the svg's units and in
  // the drawing's px.
  function screenScale() {
    return content.getScreenCTM().a;
  }
  function toFrame(clientX, clientY) {
    return new DOMPoint(clientX, clientY).matrixTransform(svg.getScreenCTM().inverse());
  }
  function toPicture(clientX, clientY) {
    return new DOMPoint(clientX, clientY).matrixTransform(content.getScreenCTM().inverse());
  }

  // ---------------------------------------------------------------------
  // Finding the curve under the pointer: the segments in a grid of cells,
  // made at the first look.

  const CELL = 16;  // picture px
  let cells = null;

  function cellKey(cx, cy) {
    return cy * 1048576 + cx;
  }

  function buildCells() {
    cells = new Map();
    curves.forEach((curve, k) => {
      const p = pointsOf(curve);
      const last = p.length / 2 - 1;
      for (let s = 0; s <= Math.max(0, last - 1); ++s) {
        if (last < 0) break;
        const b = Math.min(s + 1, last);
        const left = Math.floor((Math.min(p[2 * s], p[2 * b]) - whole.x) / CELL);
        const right = Math.floor((Math.max(p[2 * s], p[2 * b]) - whole.x) / CELL);
        const top = Math.floor((Math.min(p[2 * s + 1], p[2 * b + 1]) - whole.y) / CELL);
        const bottom = Math.floor((Math.max(p[2 * s + 1], p[2 * b + 1]) - whole.y) / CELL);
        for (let cy = top; cy <= bottom; ++cy) {
          for (let cx = left; cx <= right; ++cx) {
            const key = cellKey(cx, cy);
            let list = cells.get(key);
            if (list === undefined) cells.set(key, list = []);
            list.push(k, s);
          }
        }
      }
    });
  }

  // The nearest point of a shown curve within radius (picture px) of u:
  // { k, s, t, x, y } (segment s of curve k, t along it), or null.
  function nearest(u, radius) {
    if (cells === null) buildCells();
    let best = null;
    let bestDistance = radius * radius;
    const left = Math.floor((u.x - radius - whole.x) / CELL), right = Math.floor((u.x + radius - whole.x) / CELL);
    const top = Math.floor((u.y - radius - whole.y) / CELL), bottom = Math.floor((u.y + radius - whole.y) / CELL);
    for (let cy = top; cy <= bottom; ++cy) {
      for (let cx = left; cx <= right; ++cx) {
        const list = cells.get(cellKey(cx, cy));
        if (list === undefined) continue;
        for (let i = 0; i < list.length; i += 2) {
          const curve = curves[list[i]];
          if (curve.hidden) continue;
          const p = curve.points, s = list[i + 1];
          const b = Math.min(s + 1, p.length / 2 - 1);
          const ax = p[2 * s], ay = p[2 * s + 1], dx = p[2 * b] - ax, dy = p[2 * b + 1] - ay;
          const length = dx * dx + dy * dy;
          let t = length > 0 ? ((u.x - ax) * dx + (u.y - ay) * dy) / length : 0;
          t = Math.max(0, Math.min(1, t));
          const x = ax + t * dx, y = ay + t * dy;
          const distance = (u.x - x) * (u.x - x) + (u.y - y) * (u.y - y);
          if (distance < bestDistance) {
            bestDistance = distance;
            best = { k: list[i], s, t, x, y };
          }
        }
      }
    }
    return best;
  }

  // The px y of a plot file's curve at px x, along its written line.
  function lineY(p, x) {
    const n = p.length / 2;
    if (x <= p[0]) return p[1];
    if (x >= p[2 * n - 2]) return p[2 * n - 1];
    let low = 0, high = n - 1;  // p[2 low] <= x < p[2 high]
    while (high - low > 1) {
      const middle = (low + high) >> 1;
      if (p[2 * middle] <= x) low = middle; else high = middle;
    }
    const span = p[2 * high] - p[2 * low];
    const t = span > 0 ? (x - p[2 * low]) / span : 0;
    return p[2 * low + 1] + t * (p[2 * high + 1] - p[2 * low + 1]);
  }

  // A value with the decimals that a hundredth of a px tells apart
  // (pxPerUnit: picture px per unit of the value): at 26.5 px per unit,
  // 10.0001 is shown as 10.000.
  function valueText(value, pxPerUnit) {
    const resolution = 0.01 / Math.abs(pxPerUnit);
    let decimals = Number.isFinite(resolution) && resolution > 0 ? Math.floor(-Math.log10(resolution)) : 12;
    decimals = Math.max(0, Math.min(12, decimals));
    if (Math.abs(value) >= 1e15) return value.toPrecision(15);
    const text = value.toFixed(decimals);
    return Number(text) === 0 ? text.replace('-', '') : text;
  }

  function angleText(degrees) {
    const text = (((degrees % 360) + 360) % 360).toFixed(1);
    return text === '360.0' ? '0.0' : text;
  }

  // What the pointer reads at the hit: the text and the point (drawing px).
  function read(hit) {
    const curve = curves[hit.k];
    const p = curve.points;
    if (reading.kind === 'plot') {
      const n = p.length / 2;
      const first = Math.round((p[0] - ox) / sx + x0), last = Math.round((p[2 * n - 2] - ox) / sx + x0);
      const index = Math.max(first, Math.min(last, Math.round((hit.x - ox) / sx + x0)));
      const x = (index - x0) * sx + ox;
      const y = lineY(p, x);
      const value = y0 - (y - oy) / sy;
      return { x, y, text: curve.name + ': index ' + index + ', value ' + valueText(value, sy) };
    }
    // A scatter plot: the point itself where the hit is near one.
    let x = hit.x, y = hit.y;
    const vertex = hit.t < 0.5 ? hit.s : Math.min(hit.s + 1, p.length / 2 - 1);
    if (Math.hypot(p[2 * vertex] - x, p[2 * vertex + 1] - y) * screenScale() <= 4) {
      x = p[2 * vertex];
      y = p[2 * vertex + 1];
    }
    const dx = (x - ox) / sx + x0 - reading.centre[0], dy = y0 - (y - oy) / sy - reading.centre[1];
    const radius = Math.hypot(dx, dy);
    const angle = reading.angle[0] * Math.atan2(dy, dx) * 180 / Math.PI + reading.angle[1];
    const [radius0, value0, slope] = reading.radius;
    const text = reading.circles
      ? 'value ' + valueText(value0 + (radius - radius0) * slope, sx / slope)
      : 'radius ' + valueText(radius, sx);
    return { x, y, text: curve.name + ': angle ' + angleText(angle) + '°, ' + text };
  }

  function hideReadout() {
    readout.hidden = true;
    readout.textContent = '';
    marker.hidden = true;
  }

  function hover(clientX, clientY) {
    if (!readable) return;
    const hit = nearest(toPicture(clientX, clientY), 10 / screenScale());
    if (hit === null) {
      hideReadout();
      return;
    }
    const spot = read(hit);
    const box = figure.getBoundingClientRect();
    const at = new DOMPoint(spot.x, spot.y).matrixTransform(content.getScreenCTM());
    marker.style.transform = 'translate(' + (at.x - box.left) + 'px, ' + (at.y - box.top) + 'px)';
    marker.hidden = false;
    readout.textContent = spot.text;
    readout.hidden = false;
    // Beside the pointer, inside the figure.
    let left = clientX - box.left + 14, top = clientY - box.top + 14;
    if (left + readout.offsetWidth > box.width) left = Math.max(0, clientX - box.left - 14 - readout.offsetWidth);
    if (top + readout.offsetHeight > box.height) top = Math.max(0, clientY - box.top - 14 - readout.offsetHeight);
    readout.style.transform = 'translate(' + left + 'px, ' + top + 'px)';
  }

  // ---------------------------------------------------------------------
  // Hiding and showing a curve.

  function toggle(entry) {
    const curve = curves[entries.indexOf(entry)];
    if (!curve) return;
    curve.hidden = !curve.hidden;
    curve.group.classList.toggle('off', curve.hidden);
    entry.classList.toggle('off', curve.hidden);
    entry.setAttribute('aria-checked', curve.hidden ? 'false' : 'true');
    hideReadout();
  }

  // ---------------------------------------------------------------------
  // The pointer and the keys.

  let drag = null;

  svg.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('.entry')) return;
    drag = { id: e.pointerId, x: e.clientX, y: e.clientY, view };
    svg.setPointerCapture(e.pointerId);
  });
  svg.addEventListener('pointermove', (e) => {
    if (drag !== null && e.pointerId === drag.id) {
      if (e.clientX === drag.x && e.clientY === drag.y) return;
      figure.classList.add('panning');
      hideReadout();
      const unit = svg.getScreenCTM().a;
      show(drag.view.scale, drag.view.x + (e.clientX - drag.x) / unit, drag.view.y + (e.clientY - drag.y) / unit);
      return;
    }
    hover(e.clientX, e.clientY);
  });
  const endDrag = (e) => {
    if (drag === null || e.pointerId !== drag.id) return;
    drag = null;
    figure.classList.remove('panning');
  };
  svg.addEventListener('pointerup', endDrag);
  svg.addEventListener('pointercancel', endDrag);
  svg.addEventListener('pointerleave', () => {
    if (drag === null) hideReadout();
  });

  svg.addEventListener('wheel', (e) => {
    e.preventDefault();
    const lines = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
    zoom(Math.exp(-e.deltaY * lines * 0.002), toFrame(e.clientX, e.clientY));
    hover(e.clientX, e.clientY);
  }, { passive: false });

  svg.addEventListener('dblclick', (e) => {
    if (!e.target.closest('.entry')) reset();
  });

  svg.addEventListener('click', (e) => {
    const entry = e.target.closest('.entry');
    if (entry) toggle(entry);
  });

  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const entry = e.target.closest ? e.target.closest('.entry') : null;
    if (entry && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      toggle(entry);
      return;
    }
    if (e.target !== document.body && !figure.contains(e.target)) return;
    // A key pans by a tenth of the picture.
    switch (e.key) {
      case '+': case '=': zoom(1.25, middle); break;
      case '-': case '_': zoom(0.8, middle); break;
      case '0': reset(); break;
      case 'ArrowLeft': pan(-whole.w / 10, 0); break;
      case 'ArrowRight': pan(whole.w / 10, 0); break;
      case 'ArrowUp': pan(0, -whole.h / 10); break;
      case 'ArrowDown': pan(0, whole.h / 10); break;
      default: return;
    }
    e.preventDefault();
  });
})();
