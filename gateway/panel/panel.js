// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
"use strict";
// The register service's web panel: the registers, one register's actions and tape, the last tasks
// and a task's page. Talks only to this service; nothing is loaded from elsewhere.

const KINDS = {
  "receipt": "Чек", "deposit": "Внесение", "withdraw": "Выплата", "x-report": "X-отчёт", "z-report": "Z-отчёт",
  "lines": "Текст", "drawer": "Денежный ящик", "display": "Дисплей"
};
const STATES = { "queued": "в очереди", "running": "выполняется", "done": "выполнено", "failed": "не выполнено",
                 "unknown": "неизвестно" };
const X_TYPES = ["Итоговый", "Полный", "По отделам", "По кассирам", "Почасовой", "По товарам"];
const REFRESH_MS = 2000;
// The service reads a register's figures again when they are older than 5 s and someone asks; the
// page asks every refresh. Figures older than that and two refreshes are not current any more.
const STALE_SECONDS = 5 + 2 * REFRESH_MS / 1000;
const SHIFT_WARN_SECONDS = 23 * 3600;
const CLOCK_WARN_SECONDS = 4 * 60;
const PAPER_CODES = [5, 40];
const MAX_AMOUNT_KOPECKS = 2147483647;
const KEYS = ["ИТОГ", "ФЦ", "1", "ВВ"];  // the built-in register's keys, as on its tape window
const PROBLEM_BASE = "urn:vellnorda:problem:";
const PROBLEMS = {
  "malformed-json": "Служба не поняла запрос панели",
  "validation": "Неверные данные запроса",
  "unauthorized": "Нужен вход в панель",
  "unknown-register": "Такой кассы нет",
  "unknown-task": "Такого задания нет",
  "http": "Такого адреса у службы нет",
  "no-tape": "У этой кассы бумажная лента",
  "no-keys": "Клавиши этой кассы нажимают на самой кассе",
  "not-printed": "Документ не напечатан",
  "cancelled": "Задание отменено",
  "not-cancellable": "Задание уже нельзя отменить",
  "too-large": "Запрос слишком велик",
  "idempotency-key-reused": "Этот ключ повтора уже занят другим запросом",
  "outcome-unknown": "Неизвестно, напечатан ли документ: проверьте ленту кассы",
  "register-disconnected": "Касса не на связи; задание не поставлено в очередь",
  "stopping": "Служба останавливается; задание не поставлено в очередь",
  "forbidden": "Служба не принимает запросы с этой страницы",
};
const FIELDS = { "amount": "сумма", "password": "пароль", "type": "вид отчёта", "key": "клавиша",
                 "confirm": "подтверждение", "body": "запрос" };

const view = document.getElementById("view");
let timers = [];
let streams = [];
let session = { required: false, authenticated: true };
const net = { online: true, last: null };
let syncPage = () => {};  // the current page's buttons follow the connection

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null && v !== false) e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children.flat(Infinity)) if (c !== null && c !== undefined) e.append(c instanceof Node ? c : String(c));
  return e;
}

function clock(date) {
  return date.toLocaleTimeString("ru-RU", { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

function announce(text) {
  const a = document.getElementById("announce");
  a.textContent = "";
  setTimeout(() => { a.textContent = text; }, 50);  // a new text, also when it repeats
}

function setOnline(online) {
  if (online) net.last = new Date();
  const changed = net.online !== online;
  net.online = online;
  const banner = document.getElementById("offline");
  banner.hidden = online;
  if (!online)
    banner.textContent = "Нет связи со службой касс. " +
      (net.last ? `Последний ответ получен в ${clock(net.last)}.` : "Служба ещё не ответила.") +
      " Действия недоступны, пока связь не вернётся.";
  document.body.classList.toggle("is-offline", !online);
  if (changed) syncPage();
}

// One request to this service; { status: 0 } when it cannot be reached.
async function api(method, path, body) {
  const init = { method, headers: {}, credentials: "same-origin", mode: "same-origin", cache: "no-store" };
  if (method === "POST") {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body === undefined ? {} : body);
  }
  let r;
  try {
    r = await fetch(path, init);
  } catch (e) {
    setOnline(false);
    return { status: 0, data: null };
  }
  setOnline(true);
  const type = r.headers.get("Content-Type") || "";
  let data = null;
  try { data = type.includes("json") ? await r.json() : await r.text(); } catch (e) { data = null; }
  if (r.status === 401 && path !== "/session" && session.authenticated) {  // the login ended: ask again
    session = { required: true, authenticated: false };
    setTimeout(route, 0);
  }
  return { status: r.status, data };
}

// The Russian text of a refusal: the driver's own text when it gave one, else the problem's type.
function problemText(p, status) {
  if (status === 0) return "Нет связи со службой касс";
  if (!p || typeof p !== "object") return `Служба отказала (код ответа ${status})`;
  if (p.codeText) return p.codeText;
  const type = String(p.type || "").replace(PROBLEM_BASE, "");
  if (type === "validation" && p.field) return `Неверное значение: ${FIELDS[p.field] || "поле запроса"}`;
  return PROBLEMS[type] || `Служба отказала (код ответа ${p.status || status})`;
}

function duration(seconds) {
  const h = Math.floor(seconds / 3600), m = Math.floor((seconds % 3600) / 60);
  return h > 0 ? `${h} ч ${m} мин` : `${m} мин`;
}

function kopecksText(k) {
  const whole = String(Math.floor(Math.abs(k) / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0");
  return (k < 0 ? "−" : "") + whole + "," + String(Math.abs(k) % 100).padStart(2, "0") + " ₽";
}

function money(v) {
  return typeof v === "number" ? kopecksText(Math.round(v * 100)) : "—";
}

// An amount typed by a person: roubles with a comma or a dot before at most two kopeck digits,
// spaces between the thousands. { kopecks } or { error } in words.
function parseAmount(text) {
  const t = String(text).replace(/[\s\u00a0\u202f]/g, "");
  if (t === "") return { error: "Укажите сумму" };
  const m = t.match(/^(\d+)(?:[.,](\d{0,2}))?$/);
  if (!m) return { error: "Сумма — число рублей, копейки через запятую или точку: например, 500,50" };
  const kopecks = Number(m[1]) * 100 + Number((m[2] || "").padEnd(2, "0"));
  if (kopecks <= 0) return { error: "Сумма должна быть больше нуля" };
  if (kopecks > MAX_AMOUNT_KOPECKS) return { error: `Сумма не больше ${kopecksText(MAX_AMOUNT_KOPECKS)}` };
  return { kopecks };
}

function registerName(r) { return (r && r.name) || (r && r.id) || ""; }

// What needs attention at a register, in words; empty when nothing does.
function attention(r) {
  const out = [];
  if (!r.connected) out.push(r.state === "connecting" ? "подключается" : "нет связи");
  if (r.journalOk === false) out.push("журнал заданий не записывается: печать остановлена");
  if (PAPER_CODES.includes(r.hardwareError)) out.push("нет бумаги");
  else if (r.hardwareError) out.push(r.hardwareErrorText || `ошибка ${r.hardwareError}`);
  if (r.shiftOpen && r.shiftAge > SHIFT_WARN_SECONDS) out.push(`смена открыта ${duration(r.shiftAge)}`);
  if (Math.abs(r.clockDifference || 0) > CLOCK_WARN_SECONDS) out.push(`часы расходятся на ${Math.round(r.clockDifference / 60)} мин`);
  return out;
}

// When a register's figures were read, from an answer received at `received`.
function readAt(r, received) {
  return r.statusAge === undefined ? null : new Date(received.getTime() - r.statusAge * 1000);
}

// "ok", "stale" or "attention", with the words for it: a register is in order only on figures
// just read from it, through a service that answers. `asked`: since when the service has been
// asked for the register's figures without an answer yet (it answers at once unless it has to
// read the register again, which takes a healthy register well under one refresh).
function health(r, received, asked) {
  const warn = attention(r);
  const at = readAt(r, received);
  const age = at ? (Date.now() - at.getTime()) / 1000 : Infinity;
  if (!net.online) return { kind: "stale", text: "нет связи со службой", at };
  if (warn.length) return { kind: "attention", text: warn.join(", "), at };
  if (!at) return { kind: "stale", text: "данные ещё не прочитаны", at };
  if (asked && Date.now() - asked.getTime() > REFRESH_MS)
    return { kind: "stale", text: r.queueLength ? "касса занята, данные не обновляются" : "касса не отвечает", at };
  if (age > STALE_SECONDS) return { kind: "stale", text: asked ? "данные устарели, касса опрашивается" : "данные устарели", at };
  return { kind: "ok", text: "в порядке", at };
}

function readText(h) {
  return h.at ? `Данные на ${clock(h.at)}` : "Данные не прочитаны";
}

function statusList(r, h) {
  const rows = [
    ["Связь", !net.online ? "неизвестно: нет связи со службой" : r.connected ? "есть" : "нет"],
    ["Данные", h.at ? `прочитаны в ${clock(h.at)}` + (h.kind === "stale" ? " — устарели" : "") : "не прочитаны"],
    ["Модель", r.model || "—"],
    ["Заводской номер", r.factoryNumber ?? "—"],
    ["Смена", r.shiftOpen === undefined ? "—" : r.shiftOpen ? `открыта, № ${r.shiftNumber}` +
      (r.shiftAge !== undefined ? `, ${duration(r.shiftAge)}` : "") : "закрыта"],
    ["Чеков в смене", r.checkCount ?? "—"],
    ["Наличные в ящике", money(r.drawerCash)],
    ["Выручка смены", money(r.shiftTurnover)],
    ["Часы кассы", r.clockDifference === undefined ? "—" : `${r.clockDifference >= 0 ? "+" : ""}${r.clockDifference} с`],
    ["В очереди", r.queueLength ?? "—"],
  ];
  return el("dl", { class: "status" + (h.kind === "stale" ? " stale" : "") },
    rows.map(([k, v]) => [el("dt", {}, k), el("dd", {}, v)]));
}

function every(f) { timers.push(setInterval(f, REFRESH_MS)); }

function stop() {
  for (const t of timers) clearInterval(t);
  timers = [];
  for (const s of streams) s.close();
  streams = [];
  syncPage = () => {};
}

function markNav(which) {
  for (const id of ["nav-registers", "nav-tasks"]) {
    const a = document.getElementById(id);
    if (id === which) a.setAttribute("aria-current", "page"); else a.removeAttribute("aria-current");
  }
}

// A question before a document is printed or money moves: true, or the fields asked for; null
// when the person declines.
function ask({ question, ok, password = false, types = false }) {
  const dialog = document.getElementById("ask");
  const form = document.getElementById("ask-form");
  const input = document.getElementById("password-input");
  const type = document.getElementById("report-type");
  const error = document.getElementById("ask-error");
  document.getElementById("ask-question").textContent = question;
  document.getElementById("ask-ok").textContent = ok;
  document.getElementById("ask-password-row").hidden = !password;
  document.getElementById("ask-type-row").hidden = !types;
  input.value = "";
  type.value = "0";
  error.textContent = "";
  return new Promise(resolve => {
    const submit = e => {
      if (e.submitter && e.submitter.value === "ok" && password && input.value === "") {
        e.preventDefault();
        error.textContent = "Введите пароль";
        input.focus();
      }
    };
    form.addEventListener("submit", submit);
    dialog.addEventListener("close", () => {
      form.removeEventListener("submit", submit);
      const answer = dialog.returnValue === "ok" ? { password: input.value, type: Number(type.value) } : null;
      input.value = "";  // never kept
      dialog.returnValue = "";
      resolve(answer);
    }, { once: true });
    dialog.showModal();
    (password ? input : document.getElementById("ask-ok")).focus();
  });
}

function taskSummary(kind, answer) {
  const d = (answer && answer.document) || {};
  const last = d.lastDocument || {};
  switch (kind) {
    case "receipt": return [d.checkCount !== undefined ? `чек № ${d.checkCount}` : "чек",
                            d.shiftNumber !== undefined ? `смена № ${d.shiftNumber}` : null,
                            d.total !== undefined ? `сумма ${money(d.total)}` : null];
    case "deposit": return [d.amount !== undefined ? `внесено ${money(d.amount)}` : "внесение",
                            d.drawerCash !== undefined ? `в ящике ${money(d.drawerCash)}` : null];
    case "withdraw": return [d.amount !== undefined ? `выплачено ${money(d.amount)}` : "выплата",
                             d.drawerCash !== undefined ? `в ящике ${money(d.drawerCash)}` : null];
    case "x-report": return [`X-отчёт${d.type !== undefined && X_TYPES[d.type] ? " «" + X_TYPES[d.type] + "»" : ""}`,
                             last.shiftNumber !== undefined ? `смена № ${last.shiftNumber}` : null];
    case "z-report": return [last.shiftNumber !== undefined ? `смена № ${last.shiftNumber} закрыта` : "смена закрыта"];
    case "drawer": return ["ящик открыт"];
    default: return [];
  }
}

function taskResult(kind, answer) {
  if (!answer) return "";
  if (answer.ok && answer.status === "done")
    return ["Напечатано", taskSummary(kind, answer).filter(Boolean).join(", ")].filter(Boolean).join(": ");
  if (answer.mayHavePrinted)
    return "Неизвестно, напечатан ли документ: проверьте ленту кассы" + (answer.codeText ? `. ${answer.codeText}` : "");
  return "Не напечатано: " + problemText(answer, answer.status);
}

// A task's live view: state, prepare percentages, the confirmation prompt, a cancel button, the
// result. `registerAway()` tells whether its register is off the line (a queued task waits for it).
function liveTask(taskId, kind, box, { onEnd, registerAway, keys, link = true } = {}) {
  const state = el("div", { class: "task-state" }, "Задание отправлено");
  const bar = el("progress", { max: 100, value: 0, hidden: true, "aria-label": "Подготовка документа" });
  const prompt = el("div", { class: "prompt", hidden: true });
  const result = el("div", { class: "task-result" });
  let status = "queued", ended = false;
  const cancel = el("button", { class: "secondary", id: "cancel-task", type: "button", onclick: async () => {
    cancel.disabled = true;
    const { status: s, data } = await api("DELETE", `/tasks/${taskId}`);
    if (s >= 400 || s === 0) {
      result.textContent = problemText(data, s);
      result.className = "task-result failed";
      if (!ended) cancel.disabled = false;
    }
  } }, "Отменить");
  const say = text => { state.textContent = text; announce(text); };
  const queuedText = () => registerAway && registerAway()
    ? "В очереди: касса не на связи, документ напечатается, когда она вернётся"
    : "В очереди";
  const heading = el("h2", {}, "Задание ", link ? el("a", { href: `#/t/${taskId}` }, taskId.slice(0, 8)) : taskId.slice(0, 8));
  const cancelRow = el("div", { class: "actions" }, cancel);
  box.replaceChildren(heading, state, bar, prompt, keys || "", result, cancelRow);
  if (keys) keys.hidden = true;
  box.hidden = false;
  delete box.dataset.finished;
  box.dataset.task = taskId;
  box.dataset.state = "queued";
  const es = new EventSource(`/tasks/${taskId}/events`);
  streams.push(es);
  const on = (name, f) => es.addEventListener(name, e => { if (!ended) f(JSON.parse(e.data)); });
  on("running", () => { status = "running"; box.dataset.state = "running"; say("Выполняется…"); });
  on("progress", e => { bar.hidden = false; bar.value = e.percent || 0; state.textContent = `Подготовка: ${e.percent}%`; });
  on("prompt", e => {
    prompt.hidden = false;
    prompt.textContent = [e.caption, e.text].filter(Boolean).join("\n");
    if (keys) keys.hidden = false;
    box.dataset.state = "prompt";
    box.scrollIntoView({ block: "nearest" });
    say("Ожидается подтверждение на кассе" + (keys ? " — клавиши кассы ниже" : ""));
  });
  on("prompt-closed", () => { prompt.hidden = true; if (keys) keys.hidden = true; box.dataset.state = status; });
  for (const end of ["done", "failed", "unknown"])
    on(end, e => {
      ended = true;
      es.close();
      bar.hidden = true;
      prompt.hidden = true;
      if (keys) keys.hidden = true;
      cancelRow.hidden = true;
      state.textContent = STATES[end];
      state.className = "task-state " + end;
      box.dataset.finished = end;
      box.dataset.state = end;
      result.textContent = taskResult(kind, e.answer);
      result.className = "task-result " + end;
      announce(`${KINDS[kind] || "Задание"}: ${result.textContent}`);
      if (onEnd) onEnd(end, e.answer);
    });
  es.onerror = () => {
    if (!ended && es.readyState === EventSource.CLOSED) state.textContent = "Ход задания больше не приходит: обновите страницу";
  };
  let checking = false;
  return {
    // Called as the register's state is read again. A job its register lost is queued again
    // (after its "running"): while the register is away the task's own state tells.
    async queued() {
      if (ended) return;
      if (status !== "queued" && registerAway && registerAway() && !checking) {
        checking = true;
        const { status: s, data } = await api("GET", `/tasks/${taskId}`);
        checking = false;
        if (s === 200 && data.status === "queued" && !ended) {
          status = "queued";
          box.dataset.state = "queued";
          bar.hidden = true;
        }
      }
      if (!ended && status === "queued" && state.textContent !== queuedText()) say(queuedText());
    },
    ended: () => ended,
  };
}

// The list of registers.
async function showRegisters() {
  document.title = "Кассы";
  markNav("nav-registers");
  const grid = el("div", { class: "cards", id: "registers", "aria-busy": "true" }, el("p", { class: "loading" }, "Загрузка касс…"));
  view.replaceChildren(el("h1", {}, "Кассы"), grid);
  let last = null, received = null;
  const asked = new Map();   // register: since when its figures are asked
  const latest = new Map();  // register: its own answer, { r, received }, fresher than the list's
  const render = () => {
    if (!last) return;
    grid.removeAttribute("aria-busy");
    if (!last.length) return grid.replaceChildren(el("p", { class: "empty" }, "Кассы не настроены"));
    // The cards stay the same elements: a card keeps the keyboard's focus across refreshes.
    const cards = last.map(listed => {
      const own = latest.get(listed.id);
      const [r, at] = own && own.received > received && own.r.statusAge !== undefined ? [own.r, own.received] : [listed, received];
      const h = health(r, at, asked.get(r.id));
      let card = grid.querySelector(`a[data-register="${CSS.escape(r.id)}"]`);
      if (!card) card = el("a", { href: `#/r/${encodeURIComponent(r.id)}`, "data-register": r.id });
      card.className = "card " + h.kind;
      card.dataset.health = h.kind;
      card.replaceChildren(
        el("h2", {}, registerName(r)), el("div", { class: "sub" }, r.name ? `${r.id}, ${r.model || "касса"}` : r.model || "касса"),
        el("div", {}, r.shiftOpen ? `Смена № ${r.shiftNumber} открыта` : r.shiftOpen === false ? "Смена закрыта" : ""),
        el("div", { class: "health" }, h.text),
        el("div", { class: "read-at" }, readText(h)));
      return card;
    });
    if (cards.some((c, i) => grid.children[i] !== c) || grid.children.length !== cards.length) grid.replaceChildren(...cards);
  };
  const refresh = async () => {
    const { status, data } = await api("GET", "/registers");
    if (status === 200) {
      last = data;
      received = new Date();
      // Asking a register's status makes the service read stale figures again; the list shows them next time.
      for (const r of data)
        if (!asked.has(r.id)) {
          asked.set(r.id, new Date());
          api("GET", `/registers/${encodeURIComponent(r.id)}`).then(({ status: s, data: own }) => {
            asked.delete(r.id);
            if (s === 200) latest.set(r.id, { r: own, received: new Date() });
            render();
          });
        }
    }
    render();
  };
  syncPage = render;
  every(refresh);
  await refresh();
}

// One register: its status, its actions, the live view of the task started here, its tape.
async function showRegister(id) {
  document.title = `Касса ${id}`;
  markNav(null);
  const base = `/registers/${encodeURIComponent(id)}`;
  let reg = { id }, received = null, task = null, busy = false, builtin = false;
  const title = el("h1", {}, `Касса ${id}`);
  const status = el("div", { id: "status", "aria-busy": "true" }, el("p", { class: "loading" }, "Загрузка состояния кассы…"));
  const live = el("div", { class: "live", id: "live", hidden: true, tabindex: "-1", "aria-label": "Ход задания" });
  const message = el("div", { id: "message", role: "alert" });
  const tape = el("pre", { class: "tape", id: "tape", tabindex: "0", "aria-label": "Лента кассы" });
  const keyButtons = [];  // beside the tape, and beside a prompt while one is open
  const keysRow = () => el("div", { class: "actions keys", role: "group", "aria-label": "Клавиши кассы" },
    KEYS.map(k => {
      const b = el("button", { type: "button", class: "key", "data-key": k, "aria-label": `Клавиша ${k} на кассе`,
                               onclick: () => press(k) }, `[${k}]`);
      b.disabled = !net.online;
      keyButtons.push(b);
      return b;
    }));
  const tapeKeys = keysRow();
  const tapeBox = el("section", { hidden: true, class: "tape-box" }, el("h2", {}, "Лента встроенной кассы"), tape,
                     el("p", { class: "hint" }, "Клавиши кассы:"), tapeKeys);
  const amount = el("input", { type: "text", inputmode: "decimal", id: "amount", autocomplete: "off",
                               "aria-describedby": "amount-preview" });
  const preview = el("div", { id: "amount-preview", class: "hint" }, "Например, 500,50");
  const confirm = el("input", { type: "checkbox", id: "confirm" });
  const printButtons = [];
  const action = (attrs, text) => { const b = el("button", attrs, text); printButtons.push(b); return b; };

  const say = (text, failed) => {
    message.textContent = text;
    message.className = failed ? "message failed" : "message";
    if (text) message.scrollIntoView({ block: "nearest" });
  };
  const sync = () => {
    for (const b of printButtons) b.disabled = !net.online || busy;
    for (const b of keyButtons) b.disabled = !net.online;
    amount.disabled = !net.online || busy;
    confirm.disabled = !net.online || busy;
  };
  syncPage = () => { sync(); renderStatus(); };

  const press = async key => {
    const { status: s, data } = await api("POST", `${base}/keys`, { key });
    if (s !== 204) say(`Клавиша [${key}] не нажата: ${problemText(data, s)}`, true);
    else announce(`Нажата клавиша ${key}`);
  };
  const refreshTape = async () => {
    const { status: s, data } = await api("GET", `${base}/tape`);
    if (s !== 200) return;
    builtin = true;
    tapeBox.hidden = false;
    const text = data || "";
    const atEnd = tape.scrollTop + tape.clientHeight >= tape.scrollHeight - 4;
    tape.classList.toggle("empty", text === "");
    const shown = text === "" ? "Лента пуста" : text;
    if (tape.textContent !== shown) {
      tape.textContent = shown;
      if (atEnd) tape.scrollTop = tape.scrollHeight;
    }
  };
  const renderStatus = () => {
    if (!received) return;
    const h = health(reg, received, askedSince);
    status.removeAttribute("aria-busy");
    status.replaceChildren(el("p", { class: "health " + h.kind, "data-health": h.kind }, h.text), statusList(reg, h));
    if (task) task.queued();
  };
  let askedSince = null, again = false;
  const refreshStatus = async () => {  // the service reads the register again when its figures are stale
    if (askedSince) { again = true; return; }
    askedSince = new Date();
    const { status: s, data } = await api("GET", base);
    askedSince = null;
    if (s === 200) {
      reg = data;
      received = new Date();
      title.textContent = data.name ? `Касса ${data.name} (${id})` : `Касса ${id}`;
      document.title = title.textContent;
    } else if (s === 404) {
      status.replaceChildren(el("p", { class: "failed" }, "Такой кассы нет"));
      return;
    }
    renderStatus();
    if (again) { again = false; refreshStatus(); }
  };

  const run = async (kind, body) => {
    busy = true;
    sync();
    say("");
    const { status: s, data } = await api("POST", `${base}/${kind}?async=1`, body);
    if (s === 202 || s === 200) {
      task = liveTask(data.taskId, kind, live, {
        registerAway: () => !reg.connected,
        keys: builtin ? keysRow() : null,
        onEnd: () => { busy = false; sync(); if (builtin) refreshTape(); refreshStatus(); },
      });
      if (data.status === "queued") task.queued();
      // The button pressed is disabled while the task runs: the keyboard goes on from its box.
      if (printButtons.includes(document.activeElement) || document.activeElement === document.body ||
          document.activeElement === amount) live.focus({ preventScroll: true });
      live.scrollIntoView({ block: "nearest" });
    } else {
      busy = false;
      sync();
      say(`${KINDS[kind]}: ${problemText(data, s)}`, true);
    }
  };
  // Asks first; the buttons stay disabled while the question is open.
  const asking = f => async () => {
    if (busy || !net.online) return;
    busy = true;
    sync();
    let go = null;
    try { go = await f(); } finally { busy = false; sync(); }
    if (go) run(...go);
  };
  const where = () => `в кассу ${registerName(reg)}`;
  const cash = kind => asking(async () => {
    const a = parseAmount(amount.value);
    if (a.error) {
      say(a.error, true);
      amount.setAttribute("aria-invalid", "true");
      amount.focus();
      return null;
    }
    amount.removeAttribute("aria-invalid");
    const text = kopecksText(a.kopecks);
    const question = kind === "deposit" ? `Внести ${text} ${where()}?` : `Выплатить ${text} из кассы ${registerName(reg)}?`;
    const yes = await ask({ question, ok: kind === "deposit" ? "Внести" : "Выплатить" });
    if (!yes) return null;
    amount.value = "";  // taken: a second click asks for an amount again
    amount.dispatchEvent(new Event("input"));
    return [kind, { amount: a.kopecks / 100 }];
  });
  const cashForm = el("form", { class: "actions", id: "cash-form", novalidate: true,
                                onsubmit: e => { e.preventDefault(); cash(e.submitter && e.submitter.id === "withdraw" ? "withdraw" : "deposit")(); } },
    el("label", { for: "amount" }, "Сумма, ₽"), amount,
    action({ id: "deposit", type: "submit" }, "Внесение"),
    action({ id: "withdraw", type: "submit", class: "secondary" }, "Выплата"),
    preview);
  amount.addEventListener("input", () => {
    const a = parseAmount(amount.value);
    amount.removeAttribute("aria-invalid");
    preview.textContent = amount.value.trim() === "" ? "Например, 500,50" : a.error ? a.error : `Будет отправлено: ${kopecksText(a.kopecks)}`;
    preview.className = "hint" + (a.error && amount.value.trim() !== "" ? " failed" : "");
  });

  const xReport = asking(async () => {
    const a = await ask({ question: `Снять X-отчёт на кассе ${registerName(reg)}?`, ok: "Снять X-отчёт", password: true, types: true });
    return a ? ["x-report", { password: a.password, type: a.type }] : null;
  });
  const zReport = asking(async () => {
    const a = await ask({ question: `Снять Z-отчёт на кассе ${registerName(reg)}? Он закроет смену.`, ok: "Снять Z-отчёт", password: true });
    return a ? ["z-report", { password: a.password }] : null;
  });
  const drawer = asking(async () => {
    const a = await ask({ question: `Открыть денежный ящик кассы ${registerName(reg)}?`, ok: "Открыть ящик", password: true });
    return a ? ["drawer", { password: a.password }] : null;
  });
  const testCheck = asking(async () => {
    const yes = await ask({ question: `Напечатать тестовый чек на ${kopecksText(100)} на кассе ${registerName(reg)}?` +
      (confirm.checked ? " Касса будет ждать подтверждения." : ""), ok: "Напечатать" });
    return yes ? ["receipt", { items: [{ name: "Тестовый товар", price: 1, quantity: 1, section: 1 }], cash: 1,
                              header: "Тестовый чек из панели", confirm: confirm.checked }] : null;
  });

  view.replaceChildren(
    title,
    el("div", { class: "two" },
      el("section", { "aria-label": "Состояние и действия" }, status,
        el("div", { class: "actions" },
          action({ id: "x-report", type: "button", onclick: xReport }, "X-отчёт"),
          action({ id: "z-report", type: "button", onclick: zReport }, "Z-отчёт"),
          action({ id: "drawer", type: "button", class: "secondary", onclick: drawer }, "Открыть ящик")),
        el("div", { class: "actions" },
          action({ id: "test-check", type: "button", onclick: testCheck }, "Тестовый чек"),
          el("label", { class: "check" }, confirm, "с подтверждением на кассе")),
        cashForm,
        message, live),
      tapeBox));
  sync();
  await Promise.all([refreshStatus(), refreshTape()]);
  every(() => { refreshStatus(); renderStatus(); if (builtin) refreshTape(); });
}

function taskRow(t) {
  const d = (t.result && t.result.document) || {};
  const what = [KINDS[t.kind] || t.kind, d.amount !== undefined ? money(d.amount) : null,
                t.kind === "x-report" && d.type !== undefined && X_TYPES[d.type] ? X_TYPES[d.type].toLowerCase() : null]
    .filter(Boolean).join(", ");
  return el("tr", {},
    el("td", { "data-label": "Время" }, new Date(t.created * 1000).toLocaleString("ru-RU")),
    el("td", { "data-label": "Касса" }, el("a", { href: `#/r/${encodeURIComponent(t.register)}` }, t.register)),
    el("td", { "data-label": "Операция" }, el("a", { href: `#/t/${t.taskId}` }, what)),
    el("td", { "data-label": "Состояние", class: t.status }, STATES[t.status] || t.status),
    el("td", { "data-label": "Результат", class: t.status }, taskResult(t.kind, t.result)));
}

// The last 100 tasks.
async function showTasks() {
  document.title = "Задания";
  markNav("nav-tasks");
  const body = el("tbody", {}, el("tr", {}, el("td", { colspan: "5", class: "loading" }, "Загрузка заданий…")));
  const note = el("p", { class: "hint", id: "tasks-read" });
  view.replaceChildren(el("h1", {}, "Последние задания"), note,
    el("table", { id: "tasks", class: "tasks" }, el("thead", {}, el("tr", {}, el("th", {}, "Время"), el("th", {}, "Касса"),
      el("th", {}, "Операция"), el("th", {}, "Состояние"), el("th", {}, "Результат"))), body));
  let received = null, shown = null;
  const refresh = async () => {
    const { status, data } = await api("GET", "/tasks");
    if (status === 200) {
      received = new Date();
      const text = JSON.stringify(data);
      if (text !== shown) {  // rows that did not change keep the keyboard's focus
        shown = text;
        body.replaceChildren(...(data.length ? data.map(taskRow)
          : [el("tr", {}, el("td", { colspan: "5", class: "empty" }, "Заданий ещё нет"))]));
      }
    }
    note.textContent = received ? `Список на ${clock(received)}` + (net.online ? "" : " — устарел: нет связи со службой") : "";
    note.className = "hint" + (net.online ? "" : " failed");
  };
  syncPage = refresh;
  every(refresh);
  await refresh();
}

// One task: when, what, on which register, its result and the register's counters after it.
async function showTask(id) {
  document.title = "Задание";
  markNav("nav-tasks");
  const { status, data } = await api("GET", `/tasks/${id}`);
  if (status !== 200) {
    view.replaceChildren(el("h1", {}, "Задание"), el("p", { class: "failed" }, status === 0 ? problemText(null, 0) : "Такого задания нет"));
    return;
  }
  const box = el("div", { class: "live", id: "live" });
  const facts = el("dl", { class: "status", id: "task-facts" });
  let reg = null, row = null;
  const fact = (k, v) => v === undefined || v === null || v === "" ? [] : [el("dt", {}, k), el("dd", {}, v)];
  const render = answer => {
    const d = (answer && answer.document) || {};
    const last = d.lastDocument || {};
    facts.replaceChildren(...[
      fact("Создано", row ? new Date(row.created * 1000).toLocaleString("ru-RU") : null),
      fact("Завершено", row && answer ? new Date(row.updated * 1000).toLocaleString("ru-RU") : null),
      fact("Касса", el("a", { href: `#/r/${encodeURIComponent(data.register)}` }, reg && reg.name ? `${reg.name} (${data.register})` : data.register)),
      fact("Операция", KINDS[data.kind] || data.kind),
      fact("Сумма", d.amount !== undefined ? money(d.amount) : d.total !== undefined ? money(d.total) : null),
      fact("Вид отчёта", d.type !== undefined ? X_TYPES[d.type] : null),
      fact("Номер задания", data.taskId),
      fact("Смена", d.shiftNumber ?? last.shiftNumber),
      fact("Чек в смене", d.checkCount),
      fact("Наличные в ящике после", d.drawerCash !== undefined ? money(d.drawerCash) : null),
      fact("Время документа", d.time ? new Date(d.time.replace(/([+-]\d\d)(\d\d)$/, "$1:$2")).toLocaleString("ru-RU") : null),
      fact("Итог определён", answer && answer.settledFromCounters ? "по счётчикам кассы" : null),
      fact("Код ошибки", answer && answer.code !== undefined ? `${answer.code}: ${answer.codeText || ""}` : null),
      fact("Ответ кассы", answer && answer.linkCodeText ? `${answer.linkCode}: ${answer.linkCodeText}` : null),
    ].flat());
  };
  const title = el("h1", {}, `${KINDS[data.kind] || data.kind} на кассе ${data.register}`);
  view.replaceChildren(title, facts, box);
  const load = async () => {
    const [r, list] = await Promise.all([api("GET", `/registers/${encodeURIComponent(data.register)}`),
                                         api("GET", `/tasks?register=${encodeURIComponent(data.register)}`)]);
    if (r.status === 200) reg = r.data;
    if (list.status === 200) row = list.data.find(t => t.taskId === id) || row;
    if (reg && reg.name) title.textContent = `${KINDS[data.kind] || data.kind} на кассе ${reg.name}`;
    render(row && row.result ? row.result : data.result);
    task.queued();
  };
  const task = liveTask(id, data.kind, box, { link: false, registerAway: () => reg && !reg.connected,
                                               onEnd: (end, answer) => { render(answer); load(); } });
  render(data.result);
  syncPage = () => {};
  every(() => { if (!task.ended()) load(); });
  await load();
}

// The login form, when the service asks for its token.
function showLogin() {
  document.title = "Вход";
  markNav(null);
  const input = el("input", { type: "password", id: "token", autocomplete: "current-password" });
  const error = el("p", { id: "login-error", class: "failed", role: "alert" });
  const form = el("form", { id: "login", class: "login", novalidate: true, onsubmit: async e => {
    e.preventDefault();
    if (!input.value) { error.textContent = "Введите ключ доступа"; input.focus(); return; }
    const { status, data } = await api("POST", "/session", { token: input.value });
    input.value = "";
    if (status === 204 || status === 200) {
      session = { required: true, authenticated: true };
      location.hash = location.hash || "#/";
      route();
    } else {
      error.textContent = status === 401 ? "Неверный ключ доступа" : problemText(data, status);
      input.focus();
    }
  } },
    el("label", { for: "token" }, "Ключ доступа службы"), input, error,
    el("div", { class: "actions" }, el("button", { type: "submit", id: "login-ok" }, "Войти")));
  view.replaceChildren(el("h1", {}, "Вход в панель касс"),
    el("p", {}, "Служба касс просит ключ доступа: его знает администратор."), form);
  input.focus();
}

async function loadSession() {
  const { status, data } = await api("GET", "/session");
  if (status === 200 && data && typeof data === "object") session = { required: !!data.required, authenticated: !!data.authenticated };
  else if (status === 404) session = { required: false, authenticated: true };  // a service without logins
  document.getElementById("logout").hidden = !session.required || !session.authenticated;
}

async function route() {
  stop();
  document.getElementById("logout").hidden = !session.required || !session.authenticated;
  if (session.required && !session.authenticated) return showLogin();
  const hash = location.hash || "#/";
  let m;
  if ((m = hash.match(/^#\/r\/([^/]+)$/))) return showRegister(decodeURIComponent(m[1]));
  if ((m = hash.match(/^#\/t\/([0-9a-f]+)$/))) return showTask(m[1]);
  if (hash === "#/tasks") return showTasks();
  return showRegisters();
}

document.getElementById("logout").addEventListener("click", async e => {
  e.preventDefault();
  await api("DELETE", "/session");
  session = { required: true, authenticated: false };
  route();
});
window.addEventListener("hashchange", route);
loadSession().then(route);
