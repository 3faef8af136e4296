#include "features/browser/domain/find_in_page_service.h"

namespace tarvo {

namespace {

QString clearMarksJs(const QString& markClass)
{
    return QStringLiteral("document.querySelectorAll('mark.%1').forEach(function(m) {"
                          " var p = m.parentNode; if (!p) return;"
                          " p.replaceChild(document.createTextNode(m.textContent), m); p.normalize(); });")
        .arg(markClass);
}

} // namespace

FindInPageService::FindInPageService(QString brandWord) : m_brand(std::move(brandWord)) {}

QString FindInPageService::escapeJs(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'\n', QStringLiteral("\\n"));
    escaped.replace(u'\r', QStringLiteral("\\r"));
    escaped.replace(u'\t', QStringLiteral("\\t"));
    return escaped;
}

int FindInPageService::readCount(const QVariant& answer)
{
    QString text = answer.toString();
    text.remove(u'\'');
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString FindInPageService::generateClearScript() const
{
    return QStringLiteral("(function() { try { %1 } catch (e) {} return '0'; })()").arg(clearMarksJs(markClass()));
}

QString FindInPageService::generateFindScript(const QString& query) const
{
    if (query.isEmpty())
        return generateClearScript();
    return QStringLiteral(R"JS((function() {
  try { %1 } catch (e) {}
  var query = '%2';
  if (!query) return '0';
  var expression = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi');
  var walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT, null);
  var nodes = [];
  var node;
  while ((node = walker.nextNode())) {
    if (!node.nodeValue || !node.nodeValue.trim()) continue;
    var parent = node.parentElement;
    if (parent && (parent.tagName === 'SCRIPT' || parent.tagName === 'STYLE' || parent.tagName === 'NOSCRIPT')) continue;
    nodes.push(node);
  }
  var count = 0;
  nodes.forEach(function(textNode) {
    var text = textNode.nodeValue;
    expression.lastIndex = 0;
    if (!expression.test(text)) return;
    expression.lastIndex = 0;
    var fragment = document.createDocumentFragment();
    var last = 0;
    var match;
    while ((match = expression.exec(text)) !== null) {
      if (match[0].length === 0) { expression.lastIndex++; continue; }
      if (match.index > last) fragment.appendChild(document.createTextNode(text.substring(last, match.index)));
      var mark = document.createElement('mark');
      mark.className = '%3';
      mark.style.backgroundColor = '#FFEB3B';
      mark.style.color = '#000';
      mark.style.padding = '0';
      mark.style.borderRadius = '2px';
      mark.textContent = match[0];
      mark.setAttribute('data-find-index', String(count));
      fragment.appendChild(mark);
      count++;
      last = match.index + match[0].length;
    }
    if (last < text.length) fragment.appendChild(document.createTextNode(text.substring(last)));
    if (textNode.parentNode) textNode.parentNode.replaceChild(fragment, textNode);
  });
  var first = document.querySelector('mark.%3');
  if (first) {
    first.classList.add('%4');
    first.style.backgroundColor = '#FF9800';
    first.style.outline = '2px solid #E65100';
    first.scrollIntoView({behavior: 'smooth', block: 'center'});
  }
  return String(count);
})())JS")
        .arg(clearMarksJs(markClass()), escapeJs(query), markClass(), activeClass());
}

QString FindInPageService::generateNavigateScript(int currentIndex, bool forward, int totalMatches) const
{
    if (totalMatches <= 0)
        return QStringLiteral("'0'");
    const int target = forward ? ((currentIndex + 1) % totalMatches + totalMatches) % totalMatches
                               : ((currentIndex - 1 + totalMatches) % totalMatches + totalMatches) % totalMatches;
    return QStringLiteral(R"JS((function() {
  var marks = document.querySelectorAll('mark.%1');
  if (!marks.length) return '-1';
  marks.forEach(function(m) { m.classList.remove('%2'); m.style.backgroundColor = '#FFEB3B'; m.style.outline = 'none'; });
  var target = %3;
  if (target >= 0 && target < marks.length) {
    var active = marks[target];
    active.classList.add('%2');
    active.style.backgroundColor = '#FF9800';
    active.style.outline = '2px solid #E65100';
    active.scrollIntoView({behavior: 'smooth', block: 'center'});
  }
  return String(target);
})())JS")
        .arg(markClass(), activeClass())
        .arg(target);
}

} // namespace tarvo
