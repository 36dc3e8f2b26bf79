-- Registry data of the businesses, the new-company radar, and the company
-- insights: related companies, financial statements, public money and the
-- large-debtors list. Registry data is public; any member of a team reads it.

-- The registry company a business is linked to, or, failing that, the one
-- with the business's tax number.
create function private.linked_company(p_business uuid) returns private.gemi_companies
  language sql stable
  as $$
    select c.* from private.gemi_companies c
    where c.ar_gemi = (select l.ar_gemi from private.gemi_links l where l.business_id = p_business and l.confirmed)
       or c.afm = (select b.afm from public.businesses b where b.id = p_business)
    order by c.afm = (select b.afm from public.businesses b where b.id = p_business)
    limit 1
  $$;

create function public.business_gemi(p_business uuid) returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select case when c.ar_gemi is not null then
      jsonb_build_object(
        'ar_gemi', c.ar_gemi, 'name', c.name, 'afm', c.afm, 'legal_type', c.legal_type, 'status', c.status,
        'is_active', c.is_active, 'incorporation_date', c.incorporation_date,
        'last_status_change', c.last_status_change, 'kad', c.kad, 'kad_descr', c.kad_descr,
        'objective', c.objective, 'gemi_office', c.gemi_office, 'activity_history', c.activity_history,
        'branch_list', c.branch_list, 'branch_count', jsonb_array_length(c.branch_list),
        'decisions', c.decisions, 'capital', c.capital, 'capital_currency', c.capital_currency,
        'capital_extra', c.capital_extra, 'capital_guarantee', c.capital_guarantee, 'stocks', c.stocks)
    end
    from (select private.require_team()) team, private.linked_company(p_business) c
  $$;

-- Registry companies that may be the business, while it has no link: by
-- name, street, town, website and e-mail; suggestions declined before are left out.
create function public.business_gemi_suggestions(p_business uuid)
  returns table (ar_gemi bigint, name text, afm text, titles text[], legal_type text, address text, city text,
                 is_active boolean, reasons jsonb, score double precision)
  language sql stable security definer set search_path = ''
  as $$
    with b as (
      select b.*, private.fold(a.name) as town
      from public.businesses b join public.areas a on a.id = b.area_id
      where b.id = p_business and private.require_team() is not null
        and not exists (select from private.gemi_links l where l.business_id = b.id and l.confirmed)
    ), scored as (
      select c.*,
             greatest(extensions.similarity(private.fold(c.name), private.fold(b.name)),
                      coalesce((select max(extensions.similarity(private.fold(t), private.fold(b.name)))
                                from unnest(c.titles) t), 0)) as name_score,
             c.street is not null and private.fold(b.address) like '%' || private.fold(c.street) || '%' as same_street,
             private.fold(coalesce(c.city, c.municipality)) = b.town as same_place,
             c.website is not null and b.website is not null
               and lower(substring(c.website from '^(?:https?://)?(?:www\.)?([^/]+)'))
                 = lower(substring(b.website from '^(?:https?://)?(?:www\.)?([^/]+)')) as same_website,
             c.email is not null and lower(c.email) = lower(b.email) as same_email
      from private.gemi_companies c, b
      where not exists (select from private.gemi_links l
                        where l.business_id = b.id and l.ar_gemi = c.ar_gemi and not l.confirmed)
    )
    select s.ar_gemi, s.name, s.afm, s.titles, s.legal_type,
           nullif(concat_ws(' ', s.street, s.street_number), ''), s.city, s.is_active,
           jsonb_build_object('name', round(s.name_score::numeric, 2), 'street', s.same_street,
                              'place', s.same_place, 'website', s.same_website, 'email', s.same_email),
           s.name_score + (s.same_street::integer + s.same_place::integer) * 0.2
             + (s.same_website::integer + s.same_email::integer) * 0.5
    from scored s
    where s.name_score >= 0.4 or s.same_website or s.same_email
    order by 10 desc, s.ar_gemi
    limit 5
  $$;

create function public.gemi_link_decide(p_business uuid, p_ar_gemi bigint, p_confirm boolean) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  company private.gemi_companies;
begin
  perform private.require_team();
  select * into company from private.gemi_companies where ar_gemi = p_ar_gemi;
  if company.ar_gemi is null or not exists (select from public.businesses where id = p_business) then
    raise exception 'No such business or registry company' using errcode = '22023';
  end if;
  if p_confirm then
    delete from private.gemi_links where business_id = p_business and confirmed;
    update public.businesses set afm = company.afm where id = p_business;
  end if;
  insert into private.gemi_links (business_id, ar_gemi, confirmed, decided_by)
  values (p_business, p_ar_gemi, coalesce(p_confirm, false), auth.uid())
  on conflict (business_id, ar_gemi)
    do update set confirmed = excluded.confirmed, decided_by = excluded.decided_by, decided_at = now();
end
$$;

-- A radar finds companies registered in the last year whose activity codes
-- begin with one of its codes, in its prefectures and legal forms (an empty
-- list does not narrow).
create function private.radar_finds(r public.gemi_radars, c private.gemi_companies) returns boolean
  language sql stable
  as $$
    select c.incorporation_date >= private.today() - 365
      and (cardinality(r.kad) = 0
           or exists (select from unnest(c.kad) k, unnest(r.kad) wanted where k like wanted || '%'))
      and (cardinality(r.prefectures) = 0
           or private.fold(c.prefecture) in (select private.fold(p) from unnest(r.prefectures) p))
      and (cardinality(r.legal_types) = 0
           or private.fold(c.legal_type) in (select private.fold(t) from unnest(r.legal_types) t))
  $$;

create function public.gemi_radar_save(p_id uuid, p_name text, p_kad text[], p_prefectures text[],
                                       p_legal_types text[], p_active boolean) returns jsonb
  language plpgsql security definer set search_path = ''
  as $$
declare
  radar public.gemi_radars;
begin
  perform private.caller();
  if char_length(btrim(coalesce(p_name, ''))) not between 1 and 120
     or cardinality(p_kad) > 50 or cardinality(p_prefectures) > 80 or cardinality(p_legal_types) > 30 then
    raise exception 'Invalid radar' using errcode = '22023';
  end if;
  if p_id is null then
    insert into public.gemi_radars (user_id, name, kad, prefectures, legal_types, active)
    values (auth.uid(), btrim(p_name), coalesce(p_kad, '{}'), coalesce(p_prefectures, '{}'),
            coalesce(p_legal_types, '{}'), coalesce(p_active, true))
    returning * into radar;
  else
    update public.gemi_radars
       set name = btrim(p_name), kad = coalesce(p_kad, '{}'), prefectures = coalesce(p_prefectures, '{}'),
           legal_types = coalesce(p_legal_types, '{}'), active = coalesce(p_active, true)
     where id = p_id and user_id = auth.uid()
    returning * into radar;
    if radar.id is null then
      raise exception 'No such radar' using errcode = '22023';
    end if;
  end if;
  return jsonb_build_object('id', radar.id,
    'matched', (select count(*) from private.gemi_companies c where private.radar_finds(radar, c)));
end
$$;

create function public.gemi_radar_delete(p_id uuid) returns void
  language sql security definer set search_path = ''
  as $$ delete from public.gemi_radars where id = p_id and user_id = private.caller() $$;

create function public.gemi_leads_list(p_radar uuid, p_status text, p_favorites boolean, p_query text,
                                       p_limit integer default 1000)
  returns table (ar_gemi bigint, name text, afm text, titles text[], legal_type text, street text,
                 street_number text, zip_code text, city text, municipality text, prefecture text, email text,
                 website text, kad text[], kad_descr text[], incorporation_date date, radar_id uuid, reason jsonb,
                 status text, favorite boolean, note text, created_at timestamptz, business_id uuid)
  language sql stable security definer set search_path = ''
  as $$
    with me as (select private.caller() as id),
    found as (
      select distinct on (c.ar_gemi) c, r
      from private.gemi_companies c
      join public.gemi_radars r on r.user_id = (select id from me) and r.active and private.radar_finds(r, c)
      where p_radar is null or r.id = p_radar
      order by c.ar_gemi, r.created_at
    )
    select (f.c).ar_gemi, (f.c).name, (f.c).afm, (f.c).titles, (f.c).legal_type, (f.c).street,
           (f.c).street_number, (f.c).zip_code, (f.c).city, (f.c).municipality, (f.c).prefecture, (f.c).email,
           (f.c).website, (f.c).kad, (f.c).kad_descr, (f.c).incorporation_date, (f.r).id,
           jsonb_build_object('radar', (f.r).name,
                              'kad', (select coalesce(jsonb_agg(k), '[]') from unnest((f.c).kad) k
                                      where exists (select from unnest((f.r).kad) w where k like w || '%')),
                              'prefecture', case when cardinality((f.r).prefectures) > 0 then (f.c).prefecture end,
                              'legal_type', case when cardinality((f.r).legal_types) > 0 then (f.c).legal_type end),
           coalesce(s.status, 'new'), coalesce(s.favorite, false), s.note,
           (f.c).incorporation_date::timestamptz,
           (select l.business_id from private.gemi_links l where l.ar_gemi = (f.c).ar_gemi and l.confirmed limit 1)
    from found f
    left join private.gemi_lead_states s on s.user_id = (select id from me) and s.ar_gemi = (f.c).ar_gemi
    where (p_status is null or coalesce(s.status, 'new') = p_status)
      and (not coalesce(p_favorites, false) or s.favorite)
      and (coalesce(btrim(p_query), '') = ''
           or private.fold((f.c).name) like '%' || private.fold(btrim(p_query)) || '%'
           or (f.c).afm = btrim(p_query))
    order by (f.c).incorporation_date desc, (f.c).ar_gemi
    limit least(greatest(coalesce(p_limit, 1000), 0), 1000)
  $$;

-- Status and note stay as they are when given as null.
create function public.gemi_lead_update(p_ar_gemi bigint, p_status text, p_favorite boolean, p_note text)
  returns void
  language plpgsql security definer set search_path = ''
  as $$
begin
  perform private.caller();
  if not exists (select from private.gemi_companies where ar_gemi = p_ar_gemi) then
    raise exception 'No such registry company' using errcode = '22023';
  end if;
  insert into private.gemi_lead_states as s (user_id, ar_gemi, status, favorite, note)
  values (auth.uid(), p_ar_gemi, coalesce(p_status, 'new'), coalesce(p_favorite, false), p_note)
  on conflict (user_id, ar_gemi) do update
    set status = coalesce(p_status, s.status), favorite = coalesce(p_favorite, s.favorite),
        note = coalesce(p_note, s.note), updated_at = now();
end
$$;

create function public.gemi_options(p_kad text[]) returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select jsonb_build_object(
      'prefectures', (select coalesce(jsonb_agg(p order by p), '[]')
                      from (select distinct prefecture p from private.gemi_companies where prefecture is not null) x),
      'legal_types', (select coalesce(jsonb_agg(t order by t), '[]')
                      from (select distinct legal_type t from private.gemi_companies where legal_type is not null) x),
      'kad', (select coalesce(jsonb_object_agg(k.code, k.descr), '{}')
              from private.kad_codes k where k.code = any (p_kad)))
    where private.caller() is not null
  $$;

create function public.gemi_activity_search(p_query text)
  returns table (id text, descr text)
  language sql stable security definer set search_path = ''
  as $$
    select k.code, k.descr from private.kad_codes k
    where private.caller() is not null and char_length(btrim(p_query)) >= 2
      and (k.code like btrim(p_query) || '%'
           or private.fold(k.descr) like '%' || private.fold(btrim(p_query)) || '%')
    order by k.code
    limit 50
  $$;

create function public.gemi_digest_get() returns boolean
  language sql stable security definer set search_path = ''
  as $$ select gemi_digest from private.user_settings where user_id = private.caller() $$;

create function public.gemi_digest_set(p_enabled boolean) returns void
  language sql security definer set search_path = ''
  as $$
    insert into private.user_settings (user_id, gemi_digest) values (private.caller(), p_enabled)
    on conflict (user_id) do update set gemi_digest = excluded.gemi_digest
  $$;

create function private.latest_turnover(p_ar_gemi bigint) returns numeric
  language sql stable
  as $$
    select turnover from private.financial_statements where ar_gemi = p_ar_gemi
    order by fiscal_year desc limit 1
  $$;

-- Companies in the same prefecture that share activity codes with the
-- business's company; "similarity" is the share of codes in common, in percent.
create function public.business_similar(p_business uuid)
  returns table (name text, legal_type text, city text, turnover numeric, business_id uuid, afm text,
                 similarity integer)
  language sql stable security definer set search_path = ''
  as $$
    with me as (select * from private.linked_company(p_business) where private.require_team() is not null)
    select c.name, c.legal_type, c.city, private.latest_turnover(c.ar_gemi),
           (select l.business_id from private.gemi_links l where l.ar_gemi = c.ar_gemi and l.confirmed limit 1),
           c.afm,
           (100 * (select count(*) from unnest(c.kad) k where k = any (me.kad))
                / greatest((select count(distinct k) from unnest(c.kad || me.kad) k), 1))::integer
    from private.gemi_companies c, me
    where c.ar_gemi <> me.ar_gemi and c.kad && me.kad and private.fold(c.prefecture) = private.fold(me.prefecture)
    order by 7 desc, c.name
    limit 20
  $$;

create function public.business_same_address(p_business uuid)
  returns table (name text, legal_type text, city text, turnover numeric, business_id uuid, afm text,
                 similarity integer)
  language sql stable security definer set search_path = ''
  as $$
    with me as (select * from private.linked_company(p_business) where private.require_team() is not null)
    select c.name, c.legal_type, c.city, private.latest_turnover(c.ar_gemi),
           (select l.business_id from private.gemi_links l where l.ar_gemi = c.ar_gemi and l.confirmed limit 1),
           c.afm, null::integer
    from private.gemi_companies c, me
    where c.ar_gemi <> me.ar_gemi and private.fold(c.city) = private.fold(me.city)
      and private.fold(c.street) = private.fold(me.street) and c.street_number = me.street_number
    order by c.name
    limit 20
  $$;

create function public.business_financials(p_business uuid) returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select case when c.ar_gemi is not null then jsonb_build_object(
      'has_statements', exists (select from private.financial_statements f where f.ar_gemi = c.ar_gemi),
      'pending', false,
      'main_kad', (c.kad)[1],
      'source', 'ΓΕΜΗ',
      'years', coalesce((select jsonb_agg(jsonb_build_object(
                  'fiscal_year', f.fiscal_year, 'turnover', f.turnover, 'gross_profit', f.gross_profit,
                  'profit_before_tax', f.profit_before_tax, 'net_profit', f.net_profit, 'equity', f.equity,
                  'total_assets', f.total_assets, 'employees', f.employees,
                  'from_previous_year', f.fiscal_year - 1 in (select fiscal_year from private.financial_statements p
                                                              where p.ar_gemi = c.ar_gemi))
                  order by f.fiscal_year desc)
                 from private.financial_statements f where f.ar_gemi = c.ar_gemi), '[]'))
    end
    from (select private.require_team()) team, private.linked_company(p_business) c
  $$;

-- The large-debtors check, limited per user and day.
create function public.business_debtor(p_business uuid) returns jsonb
  language plpgsql security definer set search_path = ''
  as $$
declare
  daily_limit constant integer := 50;
  v_afm text;
  debtor private.large_debtors;
  used_now integer;
begin
  perform private.require_team();
  select b.afm into v_afm from public.businesses b where b.id = p_business;
  v_afm := coalesce(v_afm, (private.linked_company(p_business)).afm);
  if v_afm is null then
    return jsonb_build_object('state', 'no_afm');
  end if;
  insert into private.daily_usage (user_id, kind, day, used) values (auth.uid(), 'debtor_check', private.today(), 1)
  on conflict (user_id, kind, day) do update set used = private.daily_usage.used + 1
    where private.daily_usage.used < daily_limit
  returning used into used_now;
  if used_now is null then
    return jsonb_build_object('state', 'limit');
  end if;
  select * into debtor from private.large_debtors d where d.afm = v_afm;
  return jsonb_build_object(
    'state', 'ok',
    'debtor', case when debtor.afm is not null then
                jsonb_build_object('total', debtor.total, 'state', debtor.state_debt, 'efka', debtor.efka) end,
    'meta', jsonb_build_object('as_of', coalesce((select max(as_of) from private.large_debtors), '')));
end
$$;

create function public.business_public_money(p_business uuid) returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    with company as (
      select coalesce((select b.afm from public.businesses b where b.id = p_business),
                      (private.linked_company(p_business)).afm) as afm
      where private.require_team() is not null
    )
    select jsonb_build_object(
      'afm', company.afm,
      'pending', not exists (select from private.public_money_fetches f where f.afm = company.afm),
      'fetched_at', (select f.fetched_at from private.public_money_fetches f where f.afm = company.afm),
      'totals', jsonb_build_object(
        'khmdhs', (select count(*) from private.public_money_items i where i.afm = company.afm and i.source = 'khmdhs'),
        'diavgeia', (select count(*) from private.public_money_items i where i.afm = company.afm and i.source = 'diavgeia'),
        'espa', (select count(*) from private.public_money_items i where i.afm = company.afm and i.source = 'espa')),
      'items', coalesce((select jsonb_agg(jsonb_build_object(
                            'source', i.source, 'ref', i.ref, 'item_date', i.item_date, 'kind', i.kind,
                            'title', i.title, 'organization', i.organization, 'amount', i.amount, 'url', i.url)
                          order by i.item_date desc nulls last, i.ref)
                         from private.public_money_items i where i.afm = company.afm), '[]'))
    from company
    where company.afm is not null
  $$;
